// tolvane-skinpack: packs a skin folder (skin.txt and *.bmp) into a .psk
// file, or lists the contents of one.
//   tolvane-skinpack pack <skin folder> <out.psk> [name]
//   tolvane-skinpack list <file.psk>
#include <cstdio>
#include <cstring>
#include <string>

#include "skins/BmpDecoder.h"
#include "skins/SkinLoader.h"
#include "skins/SkinPackage.h"

namespace {

// Exit status 2 marks a wrong command line, while pack and list return 1 when the work itself
// fails.
int usage() {
    std::fprintf(stderr,
                 "usage: tolvane-skinpack pack <skin folder> <out.psk> [name]\n"
                 "       tolvane-skinpack list <file.psk>\n");
    return 2;
}

// Lets pack find the last path component: "skins/blue/" becomes "skins/blue", which then yields
// the name "blue". Stopping at one character keeps a bare "/" intact.
std::string trimSeparators(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

int pack(const std::string& folderArg, const std::string& out, const char* name) {
    std::string folder = trimSeparators(folderArg);
    SkinPackage package;
    if (!package.readSkinFolder(folder)) {
        std::fprintf(stderr, "tolvane-skinpack: %s is not a skin folder (skin.txt and at least one .bmp)\n",
                     folder.c_str());
        return 1;
    }
    // Only a null name falls back to the folder's own name. Either way the result is cut to
    // kMaxName characters.
    if (name) {
        package.name = std::string(name).substr(0, SkinPackage::kMaxName);
    } else {
        size_t cut = folder.find_last_of("/\\");
        package.name = (cut == std::string::npos ? folder : folder.substr(cut + 1)).substr(0, SkinPackage::kMaxName);
    }
    // The decoded image is thrown away, as decoding serves only as a check here. A bitmap that
    // fails is still packed, and the exit status stays 0.
    for (const SkinBitmapRecord& r : package.bitmaps) {
        DecodedBmp bmp;
        if (!decodeBmp(r.data.data(), r.data.size(), bmp))
            std::fprintf(stderr, "tolvane-skinpack: warning: %s does not decode as a BMP\n", r.name.c_str());
    }
    if (!writePackedSkin(package, out)) {
        std::fprintf(stderr, "tolvane-skinpack: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

int list(const std::string& path) {
    SkinPackage package;
    if (!package.readPackedSkin(path)) {
        std::fprintf(stderr, "tolvane-skinpack: cannot read %s\n", path.c_str());
        return 1;
    }
    std::printf("name: %s\ntext: %u bytes\n", package.name.c_str(), package.textSize());
    // A record that does not decode still gets its line with name and stored size, so the listing
    // covers the whole package.
    for (const SkinBitmapRecord& r : package.bitmaps) {
        DecodedBmp bmp;
        if (decodeBmp(r.data.data(), r.data.size(), bmp))
            std::printf("bitmap %-27s %8u bytes  %d x %d, %d bits\n", r.name.c_str(), r.size(), bmp.width, bmp.height,
                        bmp.bitsPerPixel);
        else
            std::printf("bitmap %-27s %8u bytes  (not a valid BMP)\n", r.name.c_str(), r.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The name is optional, and nullptr tells pack to derive it from the folder.
    if (argc >= 4 && std::strcmp(argv[1], "pack") == 0) return pack(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr);
    if (argc == 3 && std::strcmp(argv[1], "list") == 0) return list(argv[2]);
    return usage();
}
