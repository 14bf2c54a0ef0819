#pragma once
// The process-wide store of decoded bitmaps, keyed by resource number: each image is decoded
// once per process and shared by every instance and control that uses it. It has its own lock,
// held for each lookup and each insertion (never while decoding).

#include <memory>

#include "framework/graphics/IGraphicsStructs.h"

class BitmapCache
{
  public:
    // [any thread] The image of resource "PNG" "#<resourceId>", decoded on first use; nullptr
    // when the resource is missing or does not decode (and a later call tries again).
    static std::shared_ptr<const IImage> Get(int resourceId);
    // [any thread] Puts an image under a number (tests, and images made in memory).
    static void Put(int resourceId, std::shared_ptr<const IImage> image);
    // [any thread] Forgets every image (bitmaps already handed out keep theirs).
    static void Clear();
    // [any thread] How many images are held.
    static int Size();
};
