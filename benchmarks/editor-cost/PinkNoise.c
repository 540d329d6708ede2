/* A JACK client that plays pink noise into another client's two inputs until it is told to stop.
   Usage: PinkNoise <target client> [<left input> <right input>] (the ports in_1 and in_2 unless named; the
   server comes from JACK_DEFAULT_SERVER). */
#include <jack/jack.h>

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Registers two output ports, fills them with noise in a JACK process callback, and links them to
   the target's inputs from the main thread. After activation only the callback advances the
   generator and filter state, so it needs no lock. The main loop retries until both target ports
   exist, then idles until a signal handler sets the stop flag. */
static jack_port_t* outputs[2];
static volatile sig_atomic_t stopRequested = 0;

/* Must start nonzero: xorshift maps zero to zero, which would hold the white noise at a constant
   -1. */
static uint32_t randomState = 0x9e3779b9u;
static float b0, b1, b2;

static float whiteSample (void)
{
    /* xorshift32: cheap and good enough for a noise source */
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    /* Scales the state to about -1 to 1: 0x80000000 gives 1 - 1 = 0, 0xc0000000 gives 1.5 - 1 =
       0.5. */
    return (float) randomState / 2147483648.0f - 1.0f;
}

/* Paul Kellet's economy pink filter, the same source the graph benchmarks feed */
static float pinkSample (void)
{
    const float white = whiteSample();
    /* The three sums decay at different rates and persist between callbacks, so the noise runs on
       across block edges. */
    b0 = 0.99765f * b0 + white * 0.0990460f;
    b1 = 0.96300f * b1 + white * 0.2965164f;
    b2 = 0.57000f * b2 + white * 1.0526913f;
    return 0.12f * (b0 + b1 + b2 + white * 0.1848f);
}

static int process (jack_nframes_t numFrames, void* unused)
{
    (void) unused;
    float* left  = jack_port_get_buffer (outputs[0], numFrames);
    float* right = jack_port_get_buffer (outputs[1], numFrames);

    /* One draw per frame feeds both channels, so they are identical. */
    for (jack_nframes_t i = 0; i < numFrames; ++i)
        left[i] = right[i] = pinkSample();

    return 0;
}

static void onSignal (int sig)
{
    (void) sig;
    /* Only sets a flag, since JACK and stdio calls are not safe in a signal handler; main does the
       cleanup. */
    stopRequested = 1;
}

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        fprintf (stderr, "usage: %s <target client> [<left input port> <right input port>]\n", argv[0]);
        return 2;
    }

    const char* leftPort  = argc == 4 ? argv[2] : "in_1";
    const char* rightPort = argc == 4 ? argv[3] : "in_2";

    signal (SIGTERM, onSignal);
    signal (SIGINT, onSignal);

    jack_status_t status;
    jack_client_t* client = jack_client_open ("pelmara-pink-noise", JackNoStartServer, &status);

    if (client == NULL)
    {
        fprintf (stderr, "PinkNoise: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    outputs[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outputs[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    /* The callback has to be set before jack_activate, which starts the processing. */
    jack_set_process_callback (client, process, NULL);

    if (outputs[0] == NULL || outputs[1] == NULL || jack_activate (client) != 0)
    {
        fprintf (stderr, "PinkNoise: could not start\n");
        jack_client_close (client);
        return 1;
    }

    int connected = 0;

    while (! stopRequested)
    {
        /* Never cleared once set, so a link broken later is not made again. */
        if (! connected)
        {
            char target[2][256];
            snprintf (target[0], sizeof target[0], "%s:%s", argv[1], leftPort);
            snprintf (target[1], sizeof target[1], "%s:%s", argv[1], rightPort);

            if (jack_port_by_name (client, target[0]) != NULL && jack_port_by_name (client, target[1]) != NULL)
            {
                connected = jack_connect (client, jack_port_name (outputs[0]), target[0]) == 0
                         && jack_connect (client, jack_port_name (outputs[1]), target[1]) == 0;

                if (connected)
                {
                    printf ("PinkNoise: playing into %s\n", argv[1]);
                    /* Piped output is block buffered, so without this a waiting script would not
                       see the line yet. */
                    fflush (stdout);
                }
            }
        }

        usleep (100000);
    }

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
