/*
 * Holds the decoded images in a single function-local static map guarded by its own mutex. Get
 * looks the number up under the lock, finds and decodes the resource with the lock released, and
 * locks again only to store the result.
 */
#include "framework/graphics/BitmapCache.h"

#include <map>
#include <mutex>
#include <string>

#include "framework/graphics/PngImage.h"
#include "platform/Resources.h"

namespace
{
struct Store
{
    std::mutex mutex;
    std::map<int, std::shared_ptr<const IImage>> images;
};

Store& store()
{
    // A function-local static is initialised once, on first use, even when several threads call at
    // the same time.
    static Store instance;
    return instance;
}
} // namespace

std::shared_ptr<const IImage> BitmapCache::Get(int resourceId)
{
    Store& s = store();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto found = s.images.find(resourceId);
        if (found != s.images.end())
        {
            return found->second;
        }
    }
    platform::ResourceData resource;
    // Resource 7 is looked up as "#7" of type "PNG".
    const std::string name = "#" + std::to_string(resourceId);
    if (!platform::FindLibraryResource("PNG", name.c_str(), &resource))
    {
        return nullptr;
    }
    auto image = std::make_shared<IImage>();
    // A failed decode stores nothing, so a later Get tries again.
    if (!DecodePng(resource.data, resource.size, image.get()))
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    // Two threads may have decoded the same image at once; the first one stored is kept.
    auto inserted = s.images.emplace(resourceId, std::move(image));
    return inserted.first->second;
}

void BitmapCache::Put(int resourceId, std::shared_ptr<const IImage> image)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Unlike Get's emplace, Put replaces any image already held under that number.
    s.images[resourceId] = std::move(image);
}

void BitmapCache::Clear()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.images.clear();
}

int BitmapCache::Size()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.images.size());
}
