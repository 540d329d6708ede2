// Debian's JUCE links the system's zlib, which the cross toolchain does not have for arm64. The dsp layer never
// compresses anything: these stand-ins only satisfy juce_core's references and refuse every call.
extern "C"
{
int deflateInit2_ (void*, int, int, int, int, int, const char*, int)
{
    return -2;
}
int deflate (void*, int)
{
    return -2;
}
int deflateEnd (void*)
{
    return -2;
}
int deflateParams (void*, int, int)
{
    return -2;
}
int inflateInit2_ (void*, int, const char*, int)
{
    return -2;
}
int inflate (void*, int)
{
    return -2;
}
int inflateEnd (void*)
{
    return -2;
}
unsigned long crc32 (unsigned long crc, const unsigned char*, unsigned int)
{
    return crc;
}
}
