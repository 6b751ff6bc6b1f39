// The sample "game disk" of the installer: the screens' pictures, the progress animation, the
// logos, and "strings.txt" and "license.txt" in the five languages, all drawn and written here.
//
//   MainMedia/   logoL.tga logoM.tga logoR.tga, back_language.tga, text_language_*.tga,
//                installfr_01.tga ... installfr_10.tga (the sound media join this folder)
//   MediaEngl/ MediaFran/ MediaGerm/ MediaItal/ MediaSpan/   strings.txt, license.txt, the pictures
//                of the install, licence, options, progress, quality and play screens
//   cd1 Disk1 Disk2   the disk markers; Packages/*.rar, settingsLow.pak, settingsHigh.pak: stored
//                RAR 4 packages; Tesselund and Editor/setup: the game's program and the editor's setup
//   Manual/      manual_en.pdf ... manual_es.pdf, the game's manual in each language, on the disk for
//                the menus' manual buttons and in the core package with the game's picture
//                (tesselund.png) for the installed game's menu entries
#pragma once

#include "installer/status.h"
#include "rar4writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sampledisk {

struct Language {
    const char *folder;   // "MediaEngl"
    const char *code;     // "EN"
    bool utf16;           // strings.txt in UTF-16 with byte-order mark, else CP1252
};

const std::vector<Language> &Languages();

// The language's manual, relative to the disk and to the install folder ("Manual/manual_en.pdf").
std::string ManualPath(const Language &language);

// The game's packages: the disk they are on (its marker file), their path on the disk, their entries.
struct Package {
    const char *marker;
    std::string path;
    std::vector<rar4::Entry> entries;
};
const std::vector<Package> &Packages();
uint64_t UnpackedSize(const Package &package);

// Writes the whole disk into the folder (made when missing); files already there are replaced.
installer::Status WriteSampleDisk(const std::string &folder);

} // namespace sampledisk
