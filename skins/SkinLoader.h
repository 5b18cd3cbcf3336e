#pragma once
// Finding skins, telling their kind, and reading one into SkinResources.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SkinPackage;
class SkinResources;

/// The separator the skin paths use on this system ('\' on Windows, '/' elsewhere).
char skinPathSeparator();

/// Scans `skinsFolder` (which ends in a separator) and appends, in directory
/// order, every folder skin (folder + name + separator + its skin text file's
/// name as found on disk, the entries "." and ".." included) and every file
/// whose text after its first '.' is exactly "psk".
void findSkins(const std::string& skinsFolder, std::vector<std::string>& list);

/// The text from the last '.' of the path to its end is exactly ".psk".
bool isPackedSkin(const std::string& path);

/// Reads the skin at `path` (a skin list entry) into `target`. False when it
/// cannot be read; `target` is then untouched.
bool loadSkin(SkinResources& target, const std::string& path);

/// Most pixels one skin text decodes in all (every bitmap line decodes its
/// record afresh, so a short hostile text could otherwise name one large
/// image thousands of times). Bitmaps beyond it stay empty (0 x 0).
constexpr int64_t kMaxSkinPixels = int64_t(32) * 1024 * 1024;

/// A bitmap's 2x image is the record (a folder skin's file) named like the
/// bitmap with this after the name: "knob@2x.bmp" beside "knob.bmp".
constexpr const char* kHighResolutionSuffix = "@2x";

/// Parses skin text into `target`, taking bitmaps from `package`. Lines are
/// LF-separated, at most 254 characters; reading stops at a longer line.
/// The bitmaps decode at most `maxPixels` pixels in all (their 2x images
/// included); a bitmap's 2x image is taken when it is exactly twice its size.
void parseSkinText(const char* text, size_t size, const SkinPackage& package, SkinResources& target,
                   int64_t maxPixels = kMaxSkinPixels);

/// The menu name of a skin path: a packed skin's file name up to its first
/// '.', or a folder skin's folder name; at most 255 characters.
std::string skinDisplayName(const std::string& path);

/// strtoul with base 0, independent of the C locale; stops at the first
/// character that does not fit, no digits gives 0; saturates on overflow.
unsigned long parseUnsignedBase0(const char* s, size_t size);
