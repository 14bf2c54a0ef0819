// Checks a build's libpng (the Windows one statically linked, run under wine): each PNG named on
// the command line decodes, and every shortened copy of it is refused cleanly (libpng reports
// damage by jumping out of the decoder, which must unwind correctly in a Windows binary).
// Prints "NAME WIDTHxHEIGHT CHECKSUM" per file, for comparison with the Linux decoder.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "framework/graphics/PngImage.h"

int main(int argc, char** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::ifstream file(argv[i], std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
        IImage image;
        if (data.empty() || !DecodePng(data.data(), data.size(), &image) ||
            image.pixels.size() !=
                static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        {
            std::printf("FAILED: %s does not decode\n", argv[i]);
            ++failures;
            continue;
        }
        uint32_t sum = 0;
        for (uint32_t p : image.pixels)
        {
            sum = sum * 31u + p;
        }
        std::printf("%s %dx%d %08x\n", argv[i], image.width, image.height, sum);
        for (size_t cut : {data.size() / 2, data.size() - 13, size_t{40}})
        {
            IImage damaged;
            if (DecodePng(data.data(), cut, &damaged))
            {
                std::printf("FAILED: %s cut to %zu bytes decodes\n", argv[i], cut);
                ++failures;
            }
        }
    }
    std::printf("%s (%d failures)\n", failures ? "FAILED" : "passed", failures);
    return failures ? 1 : 0;
}
