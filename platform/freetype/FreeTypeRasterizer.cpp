// Text through FreeType, faces found by fontconfig. The panel's design names Windows faces;
// each is asked for by a free face with the same metrics where one exists:
//   "Arial"   -> Liberation Sans (metric-compatible: every advance width equals Arial's)
//   "Verdana" -> DejaVu Sans (from Bitstream Vera, drawn to Verdana's wide, open proportions)
//   "Tahoma"  -> DejaVu Sans Condensed (the same design narrowed, near Tahoma's widths)
// Any other name, or a machine without those faces, gets fontconfig's own best match.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/FontRasterizer.h"
#include "platform/Text.h"

namespace platform
{
namespace
{
struct FaceChoice
{
    const char* requested;
    const char* family;
    const char* style;
};

constexpr FaceChoice kFaceChoices[] = {
    {"Arial", "Liberation Sans", "Regular"},
    {"Verdana", "DejaVu Sans", "Book"},
    {"Tahoma", "DejaVu Sans Condensed", "Condensed"},
};

class FreeTypeRasterizer final : public FontRasterizer
{
  public:
    FreeTypeRasterizer() { mReady = FT_Init_FreeType(&mLibrary) == 0; }

    ~FreeTypeRasterizer() override
    {
        for (auto& entry : mFaces)
        {
            if (entry.second.face)
            {
                FT_Done_Face(entry.second.face);
            }
        }
        if (mReady)
        {
            FT_Done_FreeType(mLibrary);
        }
    }

    bool renderText(const std::string& fontName, int pixelSize, const std::string& utf8,
                    TextMask* out) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!out || pixelSize <= 0 || pixelSize > kMaxPixelSize)
        {
            return false;
        }
        Face* face = faceFor(fontName);
        if (!face || !face->face)
        {
            return false;
        }
        // The size is the line's cell height (ascent plus descent, as Windows measures a
        // positive font height); the em follows from each face's own proportions.
        std::vector<FT_Face> sized;
        const auto sizeFace = [&](const Face& f)
        {
            if (std::find(sized.begin(), sized.end(), f.face) != sized.end())
            {
                return true;
            }
            const double emPixels = pixelSize * f.emPerCell;
            if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(emPixels * 64.0)),
                                 72, 72) != 0)
            {
                return false;
            }
            sized.push_back(f.face);
            return true;
        };
        if (!sizeFace(*face))
        {
            return false;
        }
        const int ascent = static_cast<int>(std::lround(pixelSize * face->ascentPerCell));
        out->height = pixelSize;
        out->ascent = ascent;

        // First pass: positions and the line's width. A character the face lacks comes from
        // another face that has it (Hebrew, Arabic, symbols, combining marks), on the same
        // baseline, as the desktop's own text does; only a character no face has is a box.
        mGlyphs.clear();
        long pen = 0; // 26.6
        FT_Face previousFace = nullptr;
        FT_UInt previous = 0;
        int right = 0;
        for (size_t i = 0; i < utf8.size();)
        {
            const auto cp = static_cast<uint32_t>(nextCodePoint(utf8, i));
            FT_Face ft = face->face;
            FT_UInt index = FT_Get_Char_Index(ft, cp);
            if (index == 0)
            {
                if (Face* other = fallbackFor(cp); other != nullptr && sizeFace(*other))
                {
                    ft = other->face;
                    index = FT_Get_Char_Index(ft, cp);
                }
            }
            if (previous && index && ft == previousFace && FT_HAS_KERNING(ft))
            {
                FT_Vector kerning{};
                if (FT_Get_Kerning(ft, previous, index, FT_KERNING_DEFAULT, &kerning) == 0)
                {
                    pen += kerning.x;
                }
            }
            mGlyphs.push_back(Placed{ft, index, pen});
            if (FT_Load_Glyph(ft, index, FT_LOAD_TARGET_LIGHT) == 0)
            {
                pen += ft->glyph->advance.x;
            }
            previous = index;
            previousFace = ft;
        }
        const int width = static_cast<int>((pen + 63) / 64);
        right = width;
        out->width = width;
        out->alpha.assign(static_cast<size_t>(std::max(right, 0)) * static_cast<size_t>(pixelSize),
                          0);

        // Second pass: render each glyph into the mask, clipped to it.
        for (const Placed& placed : mGlyphs)
        {
            FT_Face ft = placed.face;
            if (FT_Load_Glyph(ft, placed.index, FT_LOAD_TARGET_LIGHT) != 0 ||
                FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0)
            {
                continue;
            }
            const FT_Bitmap& bitmap = ft->glyph->bitmap;
            const int originX = static_cast<int>((placed.pen + 32) / 64) + ft->glyph->bitmap_left;
            const int originY = ascent - ft->glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row)
            {
                const int y = originY + static_cast<int>(row);
                if (y < 0 || y >= pixelSize)
                {
                    continue;
                }
                const uint8_t* src = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
                for (unsigned col = 0; col < bitmap.width; ++col)
                {
                    const int x = originX + static_cast<int>(col);
                    if (x < 0 || x >= out->width)
                    {
                        continue;
                    }
                    uint8_t& dst =
                        out->alpha[static_cast<size_t>(y) * static_cast<size_t>(out->width) +
                                   static_cast<size_t>(x)];
                    dst = std::max(dst, src[col]);
                }
            }
        }
        return true;
    }

    std::string resolveFace(const std::string& fontName) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        Face* face = faceFor(fontName);
        return face ? face->file : std::string();
    }

  private:
    static constexpr int kMaxPixelSize = 512;

    struct Face
    {
        FT_Face face = nullptr;
        std::string file;
        double emPerCell = 1.0;
        double ascentPerCell = 0.8;
    };

    struct Placed
    {
        FT_Face face;
        FT_UInt index;
        long pen;
    };

    // fontconfig's file for a family (and style), or empty. exact: only that family.
    static std::string match(const char* family, const char* style, bool exact)
    {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
        {
            return {};
        }
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        if (style)
        {
            FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
        }
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(nullptr, pattern, &result);
        std::string file;
        if (found)
        {
            FcChar8* path = nullptr;
            FcChar8* foundFamily = nullptr;
            const bool familyMatches =
                FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch &&
                foundFamily && strcasecmp(reinterpret_cast<const char*>(foundFamily), family) == 0;
            // Condensed faces list their broad family first and the condensed name second.
            FcChar8* secondFamily = nullptr;
            const bool secondMatches =
                FcPatternGetString(found, FC_FAMILY, 1, &secondFamily) == FcResultMatch &&
                secondFamily &&
                strcasecmp(reinterpret_cast<const char*>(secondFamily), family) == 0;
            if ((!exact || familyMatches || secondMatches) &&
                FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path)
            {
                file = reinterpret_cast<const char*>(path);
            }
            FcPatternDestroy(found);
        }
        FcPatternDestroy(pattern);
        return file;
    }

    Face* faceFor(const std::string& fontName)
    {
        if (!mReady)
        {
            return nullptr;
        }
        auto known = mFaces.find(fontName);
        if (known != mFaces.end())
        {
            return &known->second;
        }
        if (!mFontconfigReady)
        {
            mFontconfigReady = FcInit() == FcTrue;
        }
        std::string file;
        for (const FaceChoice& choice : kFaceChoices)
        {
            if (strcasecmp(choice.requested, fontName.c_str()) == 0)
            {
                file = match(choice.family, choice.style, true);
                break;
            }
        }
        if (file.empty() && mFontconfigReady)
        {
            file = match(fontName.c_str(), nullptr, false);
        }
        return &mFaces.emplace(fontName, load(file)).first->second;
    }

    // The face in a font file, with the proportions that size it; no face when it will not load.
    Face load(const std::string& file)
    {
        Face face;
        if (!file.empty() && FT_New_Face(mLibrary, file.c_str(), 0, &face.face) == 0)
        {
            face.file = file;
            double ascender = face.face->ascender;
            double descender = -static_cast<double>(face.face->descender);
            // Windows sizes a face by its win metrics when the face has them.
            if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face.face, FT_SFNT_OS2)))
            {
                if (os2->usWinAscent + os2->usWinDescent > 0)
                {
                    ascender = os2->usWinAscent;
                    descender = os2->usWinDescent;
                }
            }
            const double cell = ascender + descender;
            if (cell > 0)
            {
                face.emPerCell = face.face->units_per_EM / cell;
                face.ascentPerCell = ascender / cell;
            }
        }
        else
        {
            face.face = nullptr;
        }
        return face;
    }

    // A face that has the character, for one the requested face lacks; null when no installed
    // font has it. Asked of fontconfig once per character and kept.
    Face* fallbackFor(uint32_t cp)
    {
        auto known = mFallbacks.find(cp);
        if (known != mFallbacks.end())
        {
            return known->second;
        }
        Face* face = nullptr;
        FcPattern* pattern = mFontconfigReady ? FcPatternCreate() : nullptr;
        FcCharSet* wanted = pattern ? FcCharSetCreate() : nullptr;
        if (wanted && FcCharSetAddChar(wanted, cp) == FcTrue &&
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted) == FcTrue)
        {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* found = FcFontMatch(nullptr, pattern, &result))
            {
                FcCharSet* has = nullptr;
                FcChar8* path = nullptr;
                if (FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch && has &&
                    FcCharSetHasChar(has, cp) == FcTrue &&
                    FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path)
                {
                    // Keyed by file: a line end cannot be part of a face's name.
                    const std::string file = reinterpret_cast<const char*>(path);
                    auto loaded = mFaces.find("\n" + file);
                    if (loaded == mFaces.end())
                    {
                        loaded = mFaces.emplace("\n" + file, load(file)).first;
                    }
                    face = loaded->second.face ? &loaded->second : nullptr;
                }
                FcPatternDestroy(found);
            }
        }
        if (wanted)
        {
            FcCharSetDestroy(wanted);
        }
        if (pattern)
        {
            FcPatternDestroy(pattern);
        }
        // Names hold a few scripts at most; a flood of distinct characters is not remembered.
        if (mFallbacks.size() < kMaxRemembered)
        {
            mFallbacks.emplace(cp, face);
        }
        return face;
    }

    std::mutex mMutex;
    FT_Library mLibrary = nullptr;
    bool mReady = false;
    bool mFontconfigReady = false;
    std::map<std::string, Face> mFaces;
    std::map<uint32_t, Face*> mFallbacks;
    static constexpr size_t kMaxRemembered = 4096;
    std::vector<Placed> mGlyphs;
};
} // namespace

FontRasterizer& SharedFontRasterizer()
{
    static FreeTypeRasterizer rasterizer;
    return rasterizer;
}
} // namespace platform
