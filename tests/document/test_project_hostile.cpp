// Project files that are large or hostile: markers and keys in any order and in great
// number, and textures that together would take more memory than one open allows.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "document/project_reader.h"
#include "document/project_writer.h"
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
// for a frame winning, as if each had been set in turn; markers alike whether they stand in
// one block or each in a block of its own (blocks of one animation are sorted once).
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
    for (const auto& [name, listed] : orders) {
        for (const bool blockEach : {false, true}) {
            const std::string label = std::string(name) + (blockEach ? ", a block each" : ", one block");
            std::string markers, keys;
            std::map<std::int32_t, std::int32_t> expected;
            for (const Listed& l : listed) {
                const std::string f = std::to_string(l.frame), v = std::to_string(l.value);
                const std::string marker = "<marker frame=\"" + f + "\" type=\"t\" name=\"" + v + "\"/>";
                markers += blockEach ? "<markers>" + marker + "</markers>" : marker;
                keys += "<keyframe frame=\"" + f + "\" x=\"" + v + "\" width=\"5\" height=\"5\"/>";
                expected[l.frame] = l.value;
            }
            if (!blockEach)
                markers = "<markers>" + markers + "</markers>";
            TestDocument t;
            TempFolder dir;
            const ProjectLoadResult r = Load(
                t, dir,
                kHead + "<animations><animation name=\"A\">" + markers +
                    "<sprites><sprite type=\"polygon\"><keyframes>" + keys +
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

// A texture path a file cannot have (as long as the system's limit or longer) is a missing
// texture at once, never handed to the loader; its layer is kept and both are saved back.
// A long path that normalises to a short one still loads.
TEST(ProjectHostile, TexturePathsPastTheSystemLimitAreMissingAtOnce) {
    TempFolder dir;
    // A path under the folder whose resolved form is exactly length bytes long: folders
    // "x", then one folder filling up to the file name "t.png".
    const auto pathOfLength = [&](std::size_t length) {
        const std::size_t size = length - dir.path.size() - 1;
        std::string src;
        while (size - src.size() - 5 > 200)
            src += "x/";
        src += std::string(size - src.size() - 6, 'p') + "/t.png";
        return src;
    };
    std::string dotted;
    for (int i = 0; i < 200000; ++i)
        dotted += "x/../";
    dotted += "t.png";
    struct Case {
        const char* label;
        std::string src;
        bool loaded;
        std::string saved;  // the src written back
    };
    const std::size_t limit = PATH_MAX;
    const Case cases[] = {
        {"one below the limit", pathOfLength(limit - 1), true, pathOfLength(limit - 1)},
        {"at the limit", pathOfLength(limit), false, pathOfLength(limit)},
        {"a megabyte", pathOfLength(limit * 256), false, pathOfLength(limit * 256)},
        {"a megabyte that normalises short", dotted, true, "t.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(dir / "p.saml",
                   kHead + "<textures><texture src=\"" + c.src +
                       "\"/></textures><animations><animation name=\"A\"><sprites>"
                       "<sprite type=\"cell\" src_image=\"t.png\"><keyframes><keyframe frame=\"2\"/>"
                       "</keyframes></sprite></sprites></animation></animations></saml>");
        TestDocument t;
        t.doc().ClearAnimations();  // as an open does
        std::vector<std::string> asked;
        CSAMLReader reader(&t.doc());
        reader.SetTextureLoader([&](TSpriteDataModule& doc, const std::string& path) {
            asked.push_back(path);
            doc.Textures.AddMissingTexture(path);
        });
        ASSERT_TRUE(reader.Read(dir / "p.saml")) << reader.ErrorText();
        ASSERT_EQ(t.doc().Textures.Count(), 1);
        const std::string& path = t.doc().Textures.TextureAt(0)->path;
        EXPECT_EQ(path, dir.path + "/" + c.saved);
        if (c.loaded) {
            EXPECT_EQ(asked, std::vector<std::string>{path});
            EXPECT_TRUE(reader.TextureFailures().empty());
        } else {
            EXPECT_TRUE(asked.empty());
            ASSERT_EQ(reader.TextureFailures().size(), 1u);
            EXPECT_EQ(reader.TextureFailures()[0].path, path);
            EXPECT_EQ(reader.TextureFailures()[0].error, std::strerror(ENAMETOOLONG));
        }
        ASSERT_EQ(t.doc().Animations.Count(), 1);
        const CSpriteAnimation& a = *t.doc().Animations.At(0);
        ASSERT_EQ(a.children.size(), 1u);
        EXPECT_EQ(static_cast<const CSpriteImageCell&>(*a.children[0]).texture, t.doc().Textures.TextureAt(0));

        const std::string saved = ReadBytes(SaveProject(t.doc(), dir / "b.saml"));
        EXPECT_NE(saved.find("\r\n<texture src=\"" + c.saved + "\" />\r\n"), std::string::npos);
        EXPECT_NE(saved.find("<sprite type=\"cell\" src_image=\"t.png\""), std::string::npos);
    }
}

}  // namespace
