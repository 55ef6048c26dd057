// Shared by the project file tests: temporary folders, file bytes, the sample documents
// that the golden files describe, and document descriptions without ids.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_data_module.h"
#include "document/sprite_group.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "document/texture_list.h"
#include "document_compare.h"
#include "fake_main_window.h"

namespace projtest {

// Owns one uniquely named folder under the system temp directory for the life of the object, and
// the destructor removes it with everything inside.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX in this buffer in place, so the string must stay
        // writable and keep exactly that suffix.
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-project-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        // pattern now holds the name that mkdtemp actually created.
        path = pattern;
    }
    ~TempFolder() {
        // The error_code overloads keep the destructor from throwing; any failure to restore
        // permissions or delete is ignored.
        std::error_code ec;
        // A read-only folder made by a test must not block the clean-up.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    // Copying is disabled so that each folder has one owner whose destructor removes it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Joins with a plain slash and no normalising, e.g. folder / "a/b.txt" gives path +
    // "/a/b.txt".
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

// Binary mode keeps CR LF bytes as they are; a file that cannot be opened yields an empty string
// rather than an error.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // Parent folders are created first so tests can write into subfolders that do not exist yet;
    // trunc replaces any earlier content.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Reads a golden file from the projects subfolder of QUILL_TEST_DATA, byte for byte.
inline std::string Golden(const std::string& name) { return ReadBytes(std::string(QUILL_TEST_DATA) + "/projects/" + name); }

// The declaration and then each line, every one ended by CR LF.
inline std::string Crlf(std::initializer_list<std::string> lines) {
    // Example: Crlf({"<a/>"}) gives the declaration, CR LF, then "<a/>" and a final CR LF.
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// A texture entry whose image is never loaded: writing needs only its path.
inline CImageCell* AddPathTexture(TSpriteDataModule& doc, const std::string& path) {
    // A single cell is added so the texture is not empty, but no pixels are ever read.
    auto texture = std::make_unique<CImageCell>();
    texture->path = path;
    texture->cells.AddCell(0, 0, 0, 1, 1);
    doc.Textures.textures.push_back(std::move(texture));
    // The returned pointer is owned by doc.Textures and stays valid until those textures are
    // cleared.
    return doc.Textures.textures.back().get();
}

// Clears animations and textures, adds one animation, and returns whatever Current() reports
// afterwards, which the builders then fill.
inline CSpriteAnimation& ResetTo(TSpriteDataModule& doc, const std::string& name, std::int32_t w, std::int32_t h) {
    doc.ClearAnimations();
    doc.Textures.Clear();
    doc.Animations.Add(name, TRect(0, 0, w, h), false);
    return *doc.Animations.Current();
}

inline AnimationSequenceItem Key(std::int32_t frame, const TRect& rect) {
    AnimationSequenceItem key(frame, rect);
    return key;
}

// The documents of the golden files. Texture paths are made under folder.
inline void BuildMarkersOnly(TSpriteDataModule& doc) {
    CSpriteAnimation& a = ResetTo(doc, "Walk", 320, 240);
    // Covers a marker whose two strings are both empty, next to one that has both strings set.
    a.SetMarker("", "", 10);
    a.SetMarker("se", "jump", 3);
}

inline void BuildLayersOnly(TSpriteDataModule& doc, const std::string& folder) {
    CSpriteAnimation& a = ResetTo(doc, "Walk", 320, 240);
    CImageCell* hero = AddPathTexture(doc, folder + "/proj/tex/hero.png");
    CImageCell* other = AddPathTexture(doc, folder + "/img/other.png");
    auto body = std::make_unique<CSpriteImageCell>(0, TRect(10, 20, 110, 70), hero, 0);
    body->tag = 7;
    body->name = "body";
    body->interpolation_filter = 1;
    body->handling_type = 1;
    body->draw_op = 1;
    // The second key at frame 5 uses negative coordinates and changes every attribute, so each
    // field gets written away from its default.
    AnimationSequenceItem second(5, TRect(-3, 4, -13, 64));
    second.attribute.visible = false;
    second.attribute.blend_rate = 128;
    second.attribute.pivotX = -2;
    second.attribute.pivotY = 3;
    second.attribute.rot = -1.5707963;
    second.attribute.flip = 1;
    body->keys.SetKey(5, second);
    auto shadow = std::make_unique<CSpriteImageCell>(2, TRect(1, 2, 4, 6), other, 0);
    shadow->visible = false;
    shadow->tag = -5;
    shadow->lock = true;
    shadow->handling_type = 3;
    shadow->draw_op = 8;
    // items.front() requires that the constructor has already placed a first key.
    shadow->keys.items.front().attribute.flip = 2;
    a.children.push_back(std::move(body));
    a.children.push_back(std::move(shadow));
}

inline void BuildPolygon(TSpriteDataModule& doc) {
    CSpriteAnimation& a = ResetTo(doc, "Shapes", 640, 480);
    auto quad = std::make_unique<CSpriteColoredPolygon>(0, TRect(10, 20, 110, 70));
    quad->name = "quad";
    quad->handling_type = 2;
    quad->draw_op = 13;
    quad->colors = PolygonColors(0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
    quad->keys.items.front().attribute.rot = 0.7853981;
    quad->keys.items.front().attribute.flip = 3;
    // Rotations of very different sizes on keys at frames 1 to 5, to test how numbers are
    // formatted; only the frame 1 key also sets blend_rate to 0.
    const double rots[] = {2.718282, 100.0, 0.00001, 1234567.0, -0.5};
    for (int i = 0; i < 5; ++i) {
        AnimationSequenceItem key(i + 1, TRect(0, 0, 0, 0));
        key.attribute.rot = rots[i];
        if (i == 0)
            key.attribute.blend_rate = 0;
        quad->keys.SetKey(i + 1, key);
    }
    a.children.push_back(std::move(quad));
}

inline void BuildReference(TSpriteDataModule& doc) {
    ResetTo(doc, "Target", 64, 64);
    // The pointer to Target is taken before the next Add, which changes what Current() returns.
    CSpriteAnimation* target = doc.Animations.Current();
    doc.Animations.Add("Main", TRect(0, 0, 640, 480), false);
    // Main gets a reference layer that points back at Target.
    auto ref = std::make_unique<CSpriteRefAnim>(target, 5, TPoint(7, -8));
    ref->visible = false;
    ref->lock = true;
    ref->tag = -1;
    doc.Animations.Current()->children.push_back(std::move(ref));
}

inline void BuildGroup(TSpriteDataModule& doc) {
    CSpriteAnimation& a = ResetTo(doc, "Grouped", 640, 480);
    auto group = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 50, 50));
    group->tag = 3;
    auto inner = std::make_unique<CSpriteColoredPolygon>(0, TRect(1, 1, 3, 3));
    inner->name = "inner";
    group->children.push_back(std::move(inner));
    auto after = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 8, 8));
    after->name = "after";
    after->colors = PolygonColors(0x80123456u, 0x00000000u, 0xFFABCDEFu, 0x0000FFFFu);
    // The group is followed by a sibling so the file must show where the group's children end.
    a.children.push_back(std::move(group));
    a.children.push_back(std::move(after));
}

inline void BuildEscapes(TSpriteDataModule& doc) {
    // The name and marker strings use XML special characters, tab, LF, CR and multi-byte UTF-8 to
    // test escaping.
    CSpriteAnimation& a = ResetTo(doc, "A&B <\"q\"> 'x'", 640, 480);
    a.SetMarker("\xC3\xA9", "x&y\tz\nw\rv", 0);
    auto layer = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 1, 1));
    layer->name = "日本語のレイヤー";
    a.children.push_back(std::move(layer));
}

// The description without ids (fresh on every read) and without the file name.
inline DocumentLines Comparable(const TSpriteDataModule& doc) {
    DocumentLines lines = DescribeDocument(doc);
    DocumentLines out;
    // Compiled once and reused; it removes every " id=" followed by digits anywhere in a line,
    // e.g. "layer id=12 name=x" becomes "layer name=x".
    static const std::regex id(" id=[0-9]+");
    for (const std::string& line : lines)
        if (line.rfind("file=", 0) != 0)
            out.push_back(std::regex_replace(line, id, ""));
    return out;
}

}  // namespace projtest
