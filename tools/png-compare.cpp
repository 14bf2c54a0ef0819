// Compares two pictures of the same size pixel by pixel (the panel as two systems draw it):
// prints the share of pixels that differ at all and the share that differ by more than a
// threshold in some channel, and the regions the strong differences form (pixels at most two
// apart belong to one region). Writes a difference picture when asked. Fails when the strong
// differences cover more than a given share of the picture, or when a region is taller than a
// given height: a line of text differs where two systems smooth letters differently, a control
// drawn wrongly or out of place makes a taller region.
//
//   png-compare A.png B.png [--threshold N] [--max-share PERCENT] [--max-height PIXELS]
//               [--diff OUT.png]
//
// The difference picture shows A darkened, with weak differences in yellow and strong ones in
// red, so where they sit (text, or anything else) can be seen at a glance.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/graphics/PngImage.h"
#include "platform/png/PngFile.h"

namespace
{
bool load(const char* path, IImage* image)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    return !data.empty() && DecodePng(data.data(), data.size(), image);
}

int channelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int ca = static_cast<int>((a >> shift) & 0xffu);
        const int cb = static_cast<int>((b >> shift) & 0xffu);
        largest = std::max(largest, std::abs(ca - cb));
    }
    return largest;
}

bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    const platform::RasterView view{pixels.data(), width, height, width};
    std::string error;
    if (!platform::WritePngFile(path, view, &error))
    {
        std::fprintf(stderr, "png-compare: %s\n", error.c_str());
        return false;
    }
    return true;
}

struct Region
{
    int left;
    int top;
    int right; // exclusive
    int bottom;
    size_t pixels;
};

// The regions of marked pixels, joining pixels up to `gap` apart in each direction.
std::vector<Region> findRegions(const std::vector<uint8_t>& marked, int width, int height, int gap)
{
    std::vector<Region> regions;
    std::vector<uint8_t> seen(marked.size(), 0);
    std::vector<size_t> todo;
    for (size_t start = 0; start < marked.size(); ++start)
    {
        if (!marked[start] || seen[start])
        {
            continue;
        }
        const int startX = static_cast<int>(start % static_cast<size_t>(width));
        const int startY = static_cast<int>(start / static_cast<size_t>(width));
        Region region{startX, startY, startX + 1, startY + 1, 0};
        seen[start] = 1;
        todo.assign(1, start);
        while (!todo.empty())
        {
            const size_t at = todo.back();
            todo.pop_back();
            ++region.pixels;
            const int x = static_cast<int>(at % static_cast<size_t>(width));
            const int y = static_cast<int>(at / static_cast<size_t>(width));
            region.left = std::min(region.left, x);
            region.top = std::min(region.top, y);
            region.right = std::max(region.right, x + 1);
            region.bottom = std::max(region.bottom, y + 1);
            for (int ny = std::max(y - gap, 0); ny <= std::min(y + gap, height - 1); ++ny)
            {
                for (int nx = std::max(x - gap, 0); nx <= std::min(x + gap, width - 1); ++nx)
                {
                    const size_t next = static_cast<size_t>(ny) * static_cast<size_t>(width) +
                                        static_cast<size_t>(nx);
                    if (marked[next] && !seen[next])
                    {
                        seen[next] = 1;
                        todo.push_back(next);
                    }
                }
            }
        }
        regions.push_back(region);
    }
    return regions;
}

int usage()
{
    std::fputs("usage: png-compare A.png B.png [--threshold N] [--max-share PERCENT] "
               "[--max-height PIXELS] [--diff OUT.png]\n",
               stderr);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> files;
    int threshold = 64;
    double maxShare = 100.0;
    int maxHeight = 0; // 0: any height
    std::string diffPath;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--threshold" && i + 1 < argc)
        {
            threshold = std::atoi(argv[++i]);
        }
        else if (argument == "--max-share" && i + 1 < argc)
        {
            maxShare = std::atof(argv[++i]);
        }
        else if (argument == "--max-height" && i + 1 < argc)
        {
            maxHeight = std::atoi(argv[++i]);
        }
        else if (argument == "--diff" && i + 1 < argc)
        {
            diffPath = argv[++i];
        }
        else if (!argument.empty() && argument[0] == '-')
        {
            return usage();
        }
        else
        {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2 || threshold < 0 || threshold > 255)
    {
        return usage();
    }
    IImage a;
    IImage b;
    if (!load(files[0], &a) || !load(files[1], &b))
    {
        std::fprintf(stderr, "png-compare: cannot read %s\n",
                     load(files[0], &a) ? files[1] : files[0]);
        return 1;
    }
    if (a.width != b.width || a.height != b.height)
    {
        std::fprintf(stderr, "png-compare: %s is %dx%d, %s is %dx%d\n", files[0], a.width, a.height,
                     files[1], b.width, b.height);
        return 1;
    }
    const size_t count = a.pixels.size();
    size_t differ = 0;
    size_t strong = 0;
    int largest = 0;
    std::vector<uint32_t> picture(count);
    std::vector<uint8_t> strongPixels(count, 0);
    for (size_t i = 0; i < count; ++i)
    {
        const int difference = channelDifference(a.pixels[i], b.pixels[i]);
        largest = std::max(largest, difference);
        // A quarter of the original brightness keeps the layout readable under the marks.
        uint32_t shown = 0xff000000u | ((a.pixels[i] >> 2) & 0x3f3f3fu);
        if (difference > 0)
        {
            ++differ;
            shown = 0xffffff00u;
        }
        if (difference > threshold)
        {
            ++strong;
            strongPixels[i] = 1;
            shown = 0xffff0000u;
        }
        picture[i] = shown;
    }
    const double differShare =
        count ? 100.0 * static_cast<double>(differ) / static_cast<double>(count) : 0.0;
    const double strongShare =
        count ? 100.0 * static_cast<double>(strong) / static_cast<double>(count) : 0.0;
    std::printf("png-compare: %dx%d, %.3f %% of pixels differ, %.3f %% by more than %d "
                "(largest %d), limit %.3f %%\n",
                a.width, a.height, differShare, strongShare, threshold, largest, maxShare);
    std::vector<Region> regions = findRegions(strongPixels, a.width, a.height, 2);
    std::sort(regions.begin(), regions.end(),
              [](const Region& l, const Region& r) { return l.bottom - l.top > r.bottom - r.top; });
    std::printf("png-compare: %zu regions of strong differences, the tallest:\n", regions.size());
    bool tooTall = false;
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const Region& r = regions[i];
        const bool tall = maxHeight > 0 && r.bottom - r.top > maxHeight;
        tooTall = tooTall || tall;
        if (i < 5 || tall)
        {
            std::printf("  %d x %d at %d, %d (%zu pixels)%s\n", r.right - r.left, r.bottom - r.top,
                        r.left, r.top, r.pixels, tall ? ": taller than a line of text" : "");
        }
    }
    if (!diffPath.empty() && !writePng(diffPath, picture, a.width, a.height))
    {
        return 1;
    }
    return strongShare > maxShare || tooTall ? 1 : 0;
}
