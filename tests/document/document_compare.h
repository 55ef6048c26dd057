// Describes a whole document as lines of text, one fact per line, and compares two such
// descriptions with a readable line diff. Used to check that undo restores a document
// exactly and redo repeats a change.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_data_module.h"
#include "document/sprite_group.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"

using DocumentLines = std::vector<std::string>;

namespace document_compare_detail {

// Prints as "(left,top,right,bottom)".
inline std::string Rect(const TRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom) + ")";
}

// %a prints the exact binary value, so doubles differing only in the last bit give different
// lines: 0.25 prints as 0x1p-2.
inline std::string Exact(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// Eight uppercase hex digits, zero padded: 1 prints as 00000001.
inline std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Writes a header line, one line per key, a line for the kind's own data, then animation markers
// and child layers, recursing with "/layer[i]" added to the path.
inline void DescribeLayer(const TSpriteDataModule& doc, const CSpriteBase& sprite, const std::string& path,
                          DocumentLines& out) {
    std::ostringstream head;
    head << path << " kind=" << sprite.GetKind() << " id=" << sprite.id << " name='" << sprite.name
         << "' tag=" << sprite.tag << " handling=" << sprite.handling_type << " draw_op=" << sprite.draw_op
         << " filter=" << sprite.interpolation_filter << " visible=" << sprite.IsVisible()
         << " lock=" << sprite.lock;
    out.push_back(head.str());
    for (const AnimationSequenceItem& key : sprite.keys.items) {
        const AnimationAttribute& a = key.attribute;
        out.push_back(path + " key@" + std::to_string(key.frame) + " rect=" + Rect(a.rect) +
                      " alpha=" + std::to_string(a.blend_rate) + " visible=" + std::to_string(a.visible) +
                      " rot=" + Exact(a.rot) + " pivot=(" + std::to_string(a.pivotX) + "," +
                      std::to_string(a.pivotY) + ") flip=" + std::to_string(a.flip));
    }
    switch (sprite.GetKind()) {
    case kSpriteImageCell: {
        const auto& cell = static_cast<const CSpriteImageCell&>(sprite);
        std::string texture = "none";
        if (cell.texture) {
            // A texture is named by list position and path, not by pointer, so equal documents
            // compare equal; a texture outside the list is flagged.
            const std::int32_t position = doc.Textures.IndexOf(cell.texture);
            if (position < 0)
                texture = "<not in the texture list>";
            else
                texture = std::string("#").append(std::to_string(position)).append(" '").append(cell.texture->path).append("'");
        }
        out.push_back(path + " texture=" + texture + " cell=" + std::to_string(cell.cell));
        break;
    }
    case kSpriteColoredPolygon: {
        const PolygonColors& c = static_cast<const CSpriteColoredPolygon&>(sprite).colors;
        out.push_back(path + " colors=" + Hex(c.tl) + "," + Hex(c.tr) + "," + Hex(c.bl) + "," + Hex(c.br));
        break;
    }
    case kSpriteRefAnim: {
        const auto& ref = static_cast<const CSpriteRefAnim&>(sprite);
        // The target is named by id so an equal copy matches.
        const CSpriteAnimation* target = ref.GetTarget();
        out.push_back(path + " target=" + (target ? std::to_string(target->id) : std::string("none")) +
                      " offset_frame=" + std::to_string(ref.offset_frame) + " offset=(" +
                      std::to_string(ref.offset.X) + "," + std::to_string(ref.offset.Y) + ")");
        break;
    }
    default:
        break;
    }
    // Checked apart from the switch, so a reference layer gets its target line and its animation
    // and child lines.
    const std::int32_t kind = sprite.GetKind();
    if (kind == kSpriteAnimation || kind == kSpriteRefAnim) {
        const auto& animation = static_cast<const CSpriteAnimation&>(sprite);
        out.push_back(path + " animation_name='" + animation.animation_name + "' scene=" +
                      std::to_string(animation.scene));
        for (const FrameMarker& marker : animation.markers)
            out.push_back(path + " marker@" + std::to_string(marker.frame) + " type='" + marker.type +
                          "' value='" + marker.value + "'");
    }
    if (kind == kSpriteGroup || kind == kSpriteAnimation || kind == kSpriteRefAnim) {
        const auto& group = static_cast<const CSpriteGroup&>(sprite);
        out.push_back(path + " rect=" + Rect(group.rect) + " layers=" + std::to_string(group.children.size()));
        for (std::size_t i = 0; i < group.children.size(); ++i)
            DescribeLayer(doc, *group.children[i], path + "/layer[" + std::to_string(i) + "]", out);
    }
}

}  // namespace document_compare_detail

// Every animation (with the current one), layer, key, property, marker and texture
// reference, and the texture list and file name.
inline DocumentLines DescribeDocument(const TSpriteDataModule& doc) {
    using namespace document_compare_detail;
    DocumentLines out;
    out.push_back("file='" + doc.FileName + "'");
    out.push_back("textures=" + std::to_string(doc.Textures.Count()));
    for (std::int32_t t = 0; t < doc.Textures.Count(); ++t) {
        const CImageCell* texture = doc.Textures.TextureAt(t);
        std::string line = "texture[" + std::to_string(t) + "] path='" + texture->path + "' cells=";
        for (const CCellRect& cell : texture->cells.cells)
            line.append("#").append(std::to_string(cell.index)).append(Rect(cell)).append("'").append(cell.name).append("' ");
        out.push_back(line);
    }
    const CAnimations& animations = doc.Animations;
    // A current animation not found in the list shows as "none".
    const std::int32_t current = animations.IndexOf(animations.Current());
    out.push_back("animations=" + std::to_string(animations.Count()) +
                  " current=" + (current < 0 ? std::string("none") : std::to_string(current)));
    for (std::int32_t i = 0; i < animations.Count(); ++i)
        DescribeLayer(doc, *animations.At(i), "anim[" + std::to_string(i) + "]", out);
    return out;
}

// Describes the global document.
inline DocumentLines DescribeDocument() { return DescribeDocument(*SpriteDataModule); }

// Equal descriptions, or a diff: "-" lines only expected, "+" lines only actual.
inline ::testing::AssertionResult SameDocument(const DocumentLines& expected, const DocumentLines& actual) {
    if (expected == actual)
        return ::testing::AssertionSuccess();
    const std::size_t n = expected.size();
    const std::size_t m = actual.size();
    // Longest common subsequence, table from the ends.
    std::vector<std::vector<std::size_t>> lcs(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] = expected[i] == actual[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::ostringstream diff;
    diff << "documents differ (- expected, + actual):\n";
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t shown = 0;
    const std::size_t limit = 60;
    // Matching lines are skipped; otherwise a line is dropped from expected when that keeps at
    // least as long a common run, so at a tie removals print first. For {a,b} against {a,c}: a
    // matches, then "- b", then "+ c".
    while ((i < n || j < m) && shown < limit) {
        if (i < n && j < m && expected[i] == actual[j]) {
            ++i;
            ++j;
        } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
            diff << "  - " << expected[i++] << "\n";
            ++shown;
        } else {
            diff << "  + " << actual[j++] << "\n";
            ++shown;
        }
    }
    // Output stops at 60 changed lines, with "..." marking the cut.
    if (shown == limit)
        diff << "  ...\n";
    return ::testing::AssertionFailure() << diff.str();
}
