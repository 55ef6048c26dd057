// Project files that are large or hostile: markers and keys in any order and in great
// number, and textures that together would take more memory than one open allows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/project_reader.h"
#include "imagelib/image_file.h"
#include "imagelib/pixel_budget.h"
#include "platform/message_text.h"
#include "test_project_support.h"

using namespace projtest;

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<saml profile=\"1\" version=\"1.0\">";

ProjectLoadResult Load(TestDocument& t, const TempFolder& dir, const std::string& text) {
    WriteBytes(dir / "p.saml", text);
    return t.doc().LoadFile(dir / "p.saml");
}

// The start of the budget's refusal for path.
std::string NotLoaded(const std::string& path) {
    std::string text(1, '"');
    text += path;
    text += "\" is not loaded";
    return text;
}

struct Listed {
    std::int32_t frame;
    std::int32_t value;
};

// Markers and keys read in any order end up sorted, one per frame, the last one listed
// for a frame winning, as if each had been set in turn.
TEST(ProjectHostile, MarkersAndKeysInAnyOrder) {
    std::vector<Listed> descending;
    for (int i = 100000; i > 0; --i)
        descending.push_back({i, i % 1000});
    const std::vector<std::pair<const char*, std::vector<Listed>>> orders = {
        {"ascending", {{1, 10}, {2, 20}, {7, 70}}},
        {"shuffled with repeats", {{5, 1}, {3, 2}, {9, 3}, {3, 4}, {-2, 5}, {5, 6}, {3, 7}}},
        {"one frame only", {{4, 1}, {4, 2}, {4, 3}}},
        {"descending, many", descending},
    };
    for (const auto& [label, listed] : orders) {
        std::string markers, keys;
        std::map<std::int32_t, std::int32_t> expected;
        for (const Listed& l : listed) {
            const std::string f = std::to_string(l.frame), v = std::to_string(l.value);
            markers += "<marker frame=\"" + f + "\" type=\"t\" name=\"" + v + "\"/>";
            keys += "<keyframe frame=\"" + f + "\" x=\"" + v + "\" width=\"5\" height=\"5\"/>";
            expected[l.frame] = l.value;
        }
        TestDocument t;
        TempFolder dir;
        const ProjectLoadResult r = Load(
            t, dir,
            kHead + "<animations><animation name=\"A\"><markers>" + markers +
                "</markers><sprites><sprite type=\"polygon\"><keyframes>" + keys +
                "</keyframes></sprite></sprites></animation></animations></saml>");
        ASSERT_TRUE(r.ok) << label << ": " << r.error;
        const CSpriteAnimation& a = *t.doc().Animations.At(0);
        ASSERT_EQ(a.markers.size(), expected.size()) << label;
        ASSERT_EQ(a.children.size(), 1u) << label;
        const auto& items = a.children[0]->keys.items;
        ASSERT_EQ(items.size(), expected.size()) << label;
        std::size_t i = 0;
        for (const auto& [frame, value] : expected) {
            EXPECT_EQ(a.markers[i].frame, frame) << label;
            EXPECT_EQ(a.markers[i].value, std::to_string(value)) << label;
            EXPECT_EQ(items[i].frame, frame) << label;
            EXPECT_EQ(items[i].attribute.rect.Left, value) << label;
            ++i;
        }
    }
}

// Textures past the open's pixel budget are refused one by one, each failure naming its
// file; the project itself still opens.
TEST(ProjectHostile, TexturesShareOnePixelBudget) {
    TestDocument t;
    TempFolder dir;
    std::filesystem::copy_file(std::string(QUILL_TEST_DATA) + "/images/rgba8.png", dir / "a.png");
    std::unique_ptr<quill::CImage> probe(quill::LoadImageFile(dir / "a.png", 1));
    ASSERT_TRUE(probe && probe->image);
    const std::int64_t pixels = std::int64_t(probe->image->width) * probe->image->height;

    quill::CPixelBudgetScope budget(2 * pixels);
    std::string textures;
    for (int i = 0; i < 4; ++i)
        textures += "<texture src=\"a.png\"/>";
    const ProjectLoadResult r =
        Load(t, dir, kHead + "<textures>" + textures + "</textures><animations/></saml>");
    ASSERT_TRUE(r.ok) << r.error;
    // The two past the budget stay as missing textures, without an image.
    ASSERT_EQ(t.doc().Textures.textures.size(), 4u);
    int loaded = 0;
    for (const auto& texture : t.doc().Textures.textures)
        loaded += texture->image && texture->image->image != nullptr;
    EXPECT_EQ(loaded, 2);
    ASSERT_EQ(r.texture_failures.size(), 2u);
    for (const TextureLoadFailure& f : r.texture_failures) {
        EXPECT_EQ(f.path, dir / "a.png");
        EXPECT_NE(f.error.find(NotLoaded(dir / "a.png")), std::string::npos) << f.error;
    }
}

}  // namespace
