// Reading project files: round trips, the reader's rules for odd but well-formed files,
// and hostile files that must fail cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <cstring>

#include "document/project_reader.h"
#include "document/project_writer.h"
#include "platform/message_text.h"
#include "test_project_support.h"

using namespace projtest;

namespace {

// Holds only the XML declaration, ending in CR LF. Tests that probe the root element append their
// own saml tag after it. Project adds a root with profile 1 and version 1.0.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// A document around the given animations block content.
std::string Project(const std::string& textures, const std::string& animations) {
    // Both blocks are written even when empty. For example, Project("", "") gives an empty
    // textures element and an empty animations element inside the root.
    return kHead + "<saml profile=\"1\" version=\"1.0\"><textures>" + textures + "</textures><animations>" +
           animations + "</animations></saml>";
}

std::string Polygon(const std::string& attributes, const std::string& keys) {
    // The attributes go after the type, separated by a space. An empty string therefore leaves a
    // trailing space before the '>', which XML accepts.
    return "<sprite type=\"polygon\" " + attributes + "><keyframes>" + keys + "</keyframes></sprite>";
}

// Keeps both ways a load can end. A returned result goes in result, and the text of a thrown
// MessageText goes in thrown. thrown stays empty when nothing is thrown, so tests compare it with
// "" to mean accepted.
struct Loaded {
    ProjectLoadResult result;
    std::string thrown;
};

// Writes the text to name inside dir, replacing whatever an earlier call wrote there, then opens
// it through the document's LoadFile. A name with a folder, such as "proj/p.saml", makes relative
// texture paths resolve against that folder.
Loaded LoadText(TestDocument& t, const TempFolder& dir, const std::string& text, const std::string& name = "p.saml") {
    WriteBytes(dir / name, text);
    Loaded out;
    // Only MessageText is caught here; any other exception leaves the test and fails it.
    try {
        out.result = t.doc().LoadFile(dir / name);
    } catch (const MessageText& e) {
        out.thrown = e.what();
    }
    return out;
}

// Dereferences At(i) without a check, so tests assert Count first wherever the index might not
// exist.
const CSpriteAnimation& Anim(TestDocument& t, int i) { return *t.doc().Animations.At(i); }

void CopyImage(const std::string& fixture, const std::string& to) {
    // copy_file does not create folders, so the parent is made first. overwrite_existing lets a
    // later copy replace the same target.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(std::string(QUILL_TEST_DATA) + "/images/" + fixture, to,
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// ---- round trips ----

TEST(ProjectReader, RoundTripGivesTheSameDocumentAndTheSameBytes) {
    using Builder = void (*)(TSpriteDataModule&, const std::string&);
    // Captureless lambdas convert to the plain function pointer Builder. Only the layers case uses
    // the folder argument, to point its textures at the images copied for that case.
    const std::pair<const char*, Builder> cases[] = {
        {"markers", [](TSpriteDataModule& d, const std::string&) { BuildMarkersOnly(d); }},
        {"layers",
         [](TSpriteDataModule& d, const std::string& f) {
             BuildLayersOnly(d, f);
             // Real images this time, loaded from the same paths.
             d.Textures.Clear();
             CImageCell* hero = d.Textures.AddTexture(f + "/proj/tex/hero.png");
             CImageCell* other = d.Textures.AddTexture(f + "/img/other.png");
             auto& layers = d.Animations.Current()->children;
             // The casts assume BuildLayersOnly made image-cell layers at indexes 0 and 1. hero
             // goes to the first and other to the second.
             static_cast<CSpriteImageCell&>(*layers[0]).texture = hero;
             static_cast<CSpriteImageCell&>(*layers[1]).texture = other;
         }},
        {"polygon", [](TSpriteDataModule& d, const std::string&) { BuildPolygon(d); }},
        {"escapes", [](TSpriteDataModule& d, const std::string&) { BuildEscapes(d); }},
    };
    // Each case gets a fresh temporary folder, so images and saved files from one case never reach
    // the next.
    for (const auto& [label, build] : cases) {
        TempFolder dir;
        CopyImage("rgba8.png", dir / "proj/tex/hero.png");
        // The BMP fixture is copied under another name and renamed. img then ends up with
        // other.bmp beside other.png, two files with the same base name.
        CopyImage("bmp24.bmp", dir / "img/other.png.bmp");
        std::filesystem::rename(dir / "img/other.png.bmp", dir / "img/other.bmp");
        CopyImage("rgb8.png", dir / "img/other.png");
        TestDocument original;
        build(original.doc(), dir.path);
        // Several animations, so that order and the current one are checked too.
        original.doc().Animations.Add("Second", TRect(0, 0, 16384, 1), false);
        original.doc().SelectAnimation(0);
        // The file keeps six significant digits of an angle: start from angles it can hold.
        for (const auto& animation : original.doc().Animations.animations)
            for (const auto& layer : animation->children)
                for (AnimationSequenceItem& key : layer->keys.items) {
                    char text[32];
                    // %g prints six significant digits and strtod reads them back, so rot becomes
                    // the exact double the file will hold. For example, 0.7853981634 becomes
                    // 0.785398, and the later comparison is then exact.
                    std::snprintf(text, sizeof text, "%g", key.attribute.rot);
                    key.attribute.rot = std::strtod(text, nullptr);
                }
        // SaveProject returns the path it wrote. The same path is used both for the first bytes
        // and for the load.
        const std::string path = SaveProject(original.doc(), dir / "proj/a.saml");
        const std::string first = ReadBytes(path);

        TestDocument copy;
        // A separate document loads the file. It must equal the original and raise no texture
        // failures, because all textures were copied into place above.
        const ProjectLoadResult result = copy.doc().LoadFile(path);
        EXPECT_TRUE(result.ok) << label << ": " << result.error;
        EXPECT_TRUE(result.texture_failures.empty()) << label;
        EXPECT_TRUE(SameDocument(Comparable(original.doc()), Comparable(copy.doc()))) << label;
        // Saving the reloaded copy must reproduce the first file byte for byte. This shows the
        // writer depends only on document content and not on how the document was built.
        SaveProject(copy.doc(), dir / "proj/b.saml");
        EXPECT_EQ(ReadBytes(dir / "proj/b.saml"), first) << label;
    }
}

// What a file says is what the document holds and what a save writes back: rates outside
// 0 to 255, screen sizes beyond what the editor exports, and numbers past 32 bits, which
// read as the nearest 32-bit limit.
TEST(ProjectReader, ValuesOutsideTheEditorsRangesSurviveAReadAndASave) {
    TempFolder dir;
    TestDocument original;
    // A 640 by 480 animation named "A" with one marker at frame 3 and one polygon. The polygon's
    // TRect(10, 20, 110, 70) is x 10, y 20, width 100, height 50.
    CSpriteAnimation& a = ResetTo(original.doc(), "A", 640, 480);
    a.SetMarker("se", "jump", 3);
    auto quad = std::make_unique<CSpriteColoredPolygon>(0, TRect(10, 20, 110, 70));
    a.children.push_back(std::move(quad));
    // Every case edits this text, so each searched string, such as blend_rate="255", tag="0" or
    // pivotX="0", must match the writer's output for the default values exactly.
    const std::string plain = ReadBytes(SaveProject(original.doc(), dir / "plain.saml"));

    struct Case {
        const char* label;
        // read turns the plain file into the one that is loaded. saved then edits that loaded text
        // into the bytes the re-save must give. An empty saved list means the file must come back
        // unchanged.
        std::vector<std::pair<std::string, std::string>> read;  // replaced in the plain file
        std::vector<std::pair<std::string, std::string>> saved;  // then, in what is read, for the save
    };
    // In the last case each value clamps to the nearer 32-bit limit. 99999999999 becomes
    // 2147483647, -4294967296 becomes -2147483648, and 18446744073709551616, which is past 64
    // bits, still becomes 2147483647.
    const Case cases[] = {
        {"rate above 255", {{" blend_rate=\"255\"", " blend_rate=\"300\""}}, {}},
        {"rate below 0", {{" blend_rate=\"255\"", " blend_rate=\"-5\""}}, {}},
        {"screen beyond 16384",
         {{" width=\"640\" height=\"480\"", " width=\"100000\" height=\"2147483647\""}}, {}},
        {"negative screen", {{" width=\"640\" height=\"480\"", " width=\"-7\" height=\"16385\""}}, {}},
        {"past 32 bits",
         {{" width=\"640\"", " width=\"99999999999\""},
          {"<marker frame=\"3\"", "<marker frame=\"-99999999999\""},
          {" tag=\"0\"", " tag=\"4294967296\""},
          {"<keyframe frame=\"0\"", "<keyframe frame=\"18446744073709551616\""},
          {" blend_rate=\"255\"", " blend_rate=\"-4294967296\""},
          {" y=\"20\"", " y=\"-2147483649\""},
          {" pivotX=\"0\"", " pivotX=\"2147483648\""}},
         {{" width=\"99999999999\"", " width=\"2147483647\""},
          {"<marker frame=\"-99999999999\"", "<marker frame=\"-2147483648\""},
          {" tag=\"4294967296\"", " tag=\"2147483647\""},
          {"<keyframe frame=\"18446744073709551616\"", "<keyframe frame=\"2147483647\""},
          {" blend_rate=\"-4294967296\"", " blend_rate=\"-2147483648\""},
          {" y=\"-2147483649\"", " y=\"-2147483648\""},
          {" pivotX=\"2147483648\"", " pivotX=\"2147483647\""}}},
    };
    // Takes the text by value and replaces only the first match of each from string. Edits apply
    // in list order, so a later edit sees the earlier ones. A missing match fails the expectation,
    // but the remaining edits still run.
    const auto replaced = [](std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
        for (const auto& [from, to] : edits) {
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The edited file is loaded into a fresh document and saved again.
        const std::string file = replaced(plain, c.read);
        TestDocument t;
        const Loaded l = LoadText(t, dir, file);
        ASSERT_TRUE(l.result.ok) << l.result.error;
        SaveProject(t.doc(), dir / "b.saml");
        // The re-save is compared with the loaded text after the saved edits, not with plain.
        // Values the editor would never produce must therefore survive the round trip.
        EXPECT_EQ(ReadBytes(dir / "b.saml"), replaced(file, c.saved));
    }

    // A stored rate above 255 draws as 255.
    const auto render = [&](const std::string& file) {
        TestDocument t;
        // Each render loads its own document from the given text.
        EXPECT_TRUE(LoadText(t, dir, file).result.ok);
        quill::image32 canvas;
        canvas.create(128, 96);
        // The 128 by 96 canvas is filled with 0x80102030 before drawing, so the result depends on
        // how the layer blends over it.
        canvas.fill(0x80102030u);
        t.doc().RenderCurrent(canvas, TPoint(0, 0), 1, 0);
        std::vector<std::uint32_t> pixels;
        // The rows are flattened into one vector, so two renders compare with a single equality.
        for (int y = 0; y < canvas.height; ++y)
            pixels.insert(pixels.end(), canvas.rows[std::size_t(y)], canvas.rows[std::size_t(y)] + canvas.width);
        return pixels;
    };
    const std::vector<std::uint32_t> at255 = render(plain);
    // A rate of 300 must draw exactly like 255, while 254 must differ. Together these show the
    // rate affects the pixels and anything above 255 is capped when drawing.
    EXPECT_EQ(render(replaced(plain, {{" blend_rate=\"255\"", " blend_rate=\"300\""}})), at255);
    EXPECT_NE(render(replaced(plain, {{" blend_rate=\"255\"", " blend_rate=\"254\""}})), at255);
}

TEST(ProjectReader, GoldenFilesReadBack) {
    TestDocument t;
    TempFolder dir;
    // The polygon file: corners, settings and every key.
    Loaded l = LoadText(t, dir, Golden("polygon.saml"));
    ASSERT_TRUE(l.result.ok) << l.result.error;
    ASSERT_EQ(t.doc().Animations.Count(), 1);
    ASSERT_EQ(Anim(t, 0).children.size(), 1u);
    // The cast assumes the golden polygon file holds a colored polygon; the next line confirms it
    // through GetKind.
    const auto& quad = static_cast<const CSpriteColoredPolygon&>(*Anim(t, 0).children[0]);
    EXPECT_EQ(quad.GetKind(), kSpriteColoredPolygon);
    EXPECT_EQ(quad.colors, PolygonColors(0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu));
    EXPECT_EQ(quad.name, "quad");
    EXPECT_EQ(quad.handling_type, 2);
    EXPECT_EQ(quad.draw_op, 13);
    ASSERT_EQ(quad.keys.items.size(), 6u);
    EXPECT_EQ(quad.keys.items[0].attribute.rect, TRect(10, 20, 110, 70));
    EXPECT_EQ(quad.keys.items[0].attribute.flip, 3);
    // The golden file stores angles with six significant digits. 0.785398 and 1.23457e+06 are
    // therefore the exact values read, not rounded results.
    EXPECT_DOUBLE_EQ(quad.keys.items[0].attribute.rot, 0.785398);
    EXPECT_EQ(quad.keys.items[1].attribute.blend_rate, 0);
    EXPECT_DOUBLE_EQ(quad.keys.items[4].attribute.rot, 1.23457e+06);

    // Markers come back; references and groups are not read.
    l = LoadText(t, dir, Golden("markers_only.saml"));
    ASSERT_TRUE(l.result.ok);
    // A FrameMarker lists type, value and frame. The second marker has an empty type and value at
    // frame 10.
    EXPECT_EQ(Anim(t, 0).markers, (std::vector<FrameMarker>{{"se", "jump", 3}, {"", "", 10}}));
    l = LoadText(t, dir, Golden("reference.saml"));
    ASSERT_TRUE(l.result.ok);
    // The referencing animation is read as a second animation with no layers.
    ASSERT_EQ(t.doc().Animations.Count(), 2);
    EXPECT_TRUE(Anim(t, 1).children.empty());
    l = LoadText(t, dir, Golden("group.saml"));
    ASSERT_TRUE(l.result.ok);
    // The group's child is read as a layer of the animation, the layer after the group not.
    ASSERT_EQ(Anim(t, 0).children.size(), 1u);
    // Only the group's child appears, with its own key rectangle. The group itself adds no layer.
    EXPECT_EQ(Anim(t, 0).children[0]->name, "inner");
    EXPECT_EQ(Anim(t, 0).children[0]->keys.items.front().attribute.rect, TRect(1, 1, 3, 3));
    l = LoadText(t, dir, Golden("escapes.saml"));
    ASSERT_TRUE(l.result.ok);
    EXPECT_EQ(Anim(t, 0).animation_name, "A&B <\"q\"> 'x'");
    // A tab, LF and CR survive inside an attribute value. XML would turn literal whitespace there
    // into spaces, so the file must carry them as character references.
    EXPECT_EQ(Anim(t, 0).markers.at(0).value, "x&y\tz\nw\rv");
    EXPECT_EQ(Anim(t, 0).children.at(0)->name, "日本語のレイヤー");
}

// ---- the reader's rules ----

TEST(ProjectReader, ProfileAndVersion) {
    // An empty thrown string means the root is accepted and the one animation is read.
    struct Case {
        const char* root;
        const char* thrown;  // empty: accepted
    };
    // The profile reads as a number that may have leading spaces or leading zeros, with trailing
    // text ignored. The version 1, 1.00 and 1.0xyz all count as 1.0. Profile 4294967297 is
    // refused: it is 2^32 + 1 and would give 1 only if cut to 32 bits.
    const Case cases[] = {
        {"<saml>", ""},
        {"<saml profile=\"1\" version=\"1.0\">", ""},
        {"<saml profile=\"01\" version=\"1\">", ""},
        {"<saml version=\"1.00\" profile=\" 1\">", ""},
        {"<saml profile=\"1abc\" version=\"1.0xyz\">", ""},
        {"<saml profile=\"2\" version=\"1.0\">", "サポートされていないプロファイルです"},
        {"<saml profile=\"\" version=\"1.0\">", "サポートされていないプロファイルです"},
        {"<saml profile=\"4294967297\" version=\"1.0\">", "サポートされていないプロファイルです"},
        {"<saml profile=\"1\" version=\"1.1\">", "サポートされていないフォーマットバージョンです"},
        {"<saml profile=\"1\" version=\"1,0\">", ""},  // reads 1 and stops at the comma
        {"<saml profile=\"1\" version=\"abc\">", "サポートされていないフォーマットバージョンです"},
        // Both wrong: the tag's last attribute is tested first.
        {"<saml profile=\"2\" version=\"2.0\">", "サポートされていないフォーマットバージョンです"},
        {"<saml version=\"2.0\" profile=\"2\">", "サポートされていないプロファイルです"},
    };
    for (const Case& c : cases) {
        TestDocument t;
        TempFolder dir;
        const std::string text = kHead + c.root +
                                 "<animations><animation name=\"A\" width=\"1\" height=\"2\"/></animations></saml>";
        const Loaded l = LoadText(t, dir, text);
        EXPECT_EQ(l.thrown, c.thrown) << c.root;
        // A refused root adds no animation, while an accepted one reads the single animation that
        // follows it.
        EXPECT_EQ(t.doc().Animations.Count(), l.thrown.empty() ? 1 : 0) << c.root;
    }
}

TEST(ProjectReader, WhereElementsMayStand) {
    TestDocument t;
    TempFolder dir;
    const std::string anim = "<animation name=\"A\" width=\"1\" height=\"1\"/>";
    // The root need not be saml.
    Loaded l = LoadText(t, dir, kHead + "<wrap><x><saml><animations>" + anim + "</animations></saml></x></wrap>");
    // Here saml sits two elements deep, and its animation is still read.
    EXPECT_TRUE(l.result.ok);
    EXPECT_EQ(t.doc().Animations.Count(), 1);
    // An unknown element inside saml ends the content at its end tag; the parse succeeds.
    l = LoadText(t, dir,
                 kHead + "<saml><animations>" + anim + "</animations><cells/><animations>" + anim +
                     "</animations></saml>");
    // The second animations block after <cells/> is not read, so the count stays at 1.
    EXPECT_TRUE(l.result.ok);
    EXPECT_EQ(t.doc().Animations.Count(), 1);
    // Two animation blocks: both read, in order; the same name twice is kept.
    l = LoadText(t, dir,
                 kHead + "<saml><animations><animation name=\"A\"/></animations><animations>"
                         "<animation name=\"B\"/><animation name=\"B\"/></animations></saml>");
    EXPECT_TRUE(l.result.ok);
    ASSERT_EQ(t.doc().Animations.Count(), 3);
    EXPECT_EQ(Anim(t, 0).animation_name, "A");
    EXPECT_EQ(Anim(t, 1).animation_name, "B");
    EXPECT_EQ(Anim(t, 2).animation_name, "B");
    // After LoadFile the first animation is current even though three were read.
    EXPECT_EQ(t.doc().Animations.Current(), &Anim(t, 0));  // the open selects the first
    // The reader alone leaves the last one current.
    CSAMLReader reader(&t.doc());
    t.doc().ClearAnimations();
    // p.saml still holds the three-animation file at this point, so Read by itself leaves the
    // third, index 2, current. Clearing first keeps the count at three.
    EXPECT_TRUE(reader.Read(dir / "p.saml"));
    EXPECT_EQ(t.doc().Animations.Current(), &Anim(t, 2));
    // Elements and attributes other than the known ones are ignored.
    l = LoadText(t, dir,
                 Project("", "<animation name=\"N\" width=\"5\" height=\"6\" extra=\"1\"><other><sprite/></other>"
                             "<sprites><note/>" +
                                 Polygon("", "<keyframe frame=\"1\" zz=\"1\"/>") + "</sprites></animation>"));
    // The unknown extra attribute, the <other> element with its sprite, <note/> and the key's zz
    // attribute are all skipped. Width 5 and height 6 become a rect of (0, 0, 5, 6).
    EXPECT_TRUE(l.result.ok);
    ASSERT_EQ(t.doc().Animations.Count(), 1);
    EXPECT_EQ(Anim(t, 0).rect, TRect(0, 0, 5, 6));
    EXPECT_EQ(Anim(t, 0).children.size(), 1u);
}

TEST(ProjectReader, KeyFrames) {
    struct Case {
        const char* keys;
        std::vector<std::pair<std::int32_t, TRect>> expected;
    };
    // TRect holds left, top, right, bottom, and the right edge is x plus width. The three
    // attribute orders give the same rect, so the edges are computed only after all attributes are
    // read. A missing width leaves the right edge equal to x.
    const Case cases[] = {
        {"<keyframe x=\"10\" y=\"20\" width=\"100\" height=\"50\"/>", {{0, TRect(10, 20, 110, 70)}}},
        {"<keyframe height=\"50\" width=\"100\" y=\"20\" x=\"10\"/>", {{0, TRect(10, 20, 110, 70)}}},
        {"<keyframe width=\"100\" x=\"10\" height=\"50\" y=\"20\"/>", {{0, TRect(10, 20, 110, 70)}}},
        // A later key of the same frame replaces the earlier one; keys end up in frame order.
        {"<keyframe frame=\"5\" x=\"1\"/><keyframe frame=\"2\" x=\"2\"/><keyframe frame=\"5\" x=\"3\"/>",
         {{2, TRect(2, 0, 2, 0)}, {5, TRect(3, 0, 3, 0)}}},
        {"<keyframe frame=\"abc\" x=\"-7\"/>", {{0, TRect(-7, 0, -7, 0)}}},
        // A number beyond 32 bits reads as the nearest 32-bit limit.
        {"<keyframe frame=\"99999999999\" x=\"4294967296\" width=\"-2147483649\"/>",
         {{INT32_MAX, TRect(INT32_MAX, 0, -1, 0)}}},
        {"<keyframe frame=\"-2147483648\" x=\"2147483647\" width=\"2147483647\"/>",
         {{INT32_MIN, TRect(INT32_MAX, 0, INT32_MAX, 0)}}},
        {"<keyframe x=\" +12xyz\" y=\"\"/>", {{0, TRect(12, 0, 12, 0)}}},
    };
    // Each case uses a fresh document and folder, so the key lists of different cases never mix.
    for (const Case& c : cases) {
        TestDocument t;
        TempFolder dir;
        const Loaded l = LoadText(t, dir, Project("", "<animation name=\"A\"><sprites>" + Polygon("", c.keys) +
                                                          "</sprites></animation>"));
        ASSERT_TRUE(l.result.ok) << c.keys;
        ASSERT_EQ(Anim(t, 0).children.size(), 1u) << c.keys;
        const CTimeLine& keys = Anim(t, 0).children[0]->keys;
        ASSERT_EQ(keys.items.size(), c.expected.size()) << c.keys;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(keys.items[i].frame, c.expected[i].first) << c.keys;
            EXPECT_EQ(keys.items[i].attribute.rect, c.expected[i].second) << c.keys;
        }
    }
}

TEST(ProjectReader, KeyValuesAreCheckedAsTheyAreRead) {
    TestDocument t;
    TempFolder dir;
    const std::string keys =
        "<keyframe frame=\"0\" blend_rate=\"300\" rot=\"inf\" visible=\"True\" hflip=\"true\" vflip=\"1\"/>"
        "<keyframe frame=\"1\" blend_rate=\"-5\" rot=\"nan\" pivotX=\"-3\" pivotY=\"4\"/>"
        "<keyframe frame=\"2\" blend_rate=\"abc\" rot=\"1e999\"/>"
        "<keyframe frame=\"3\" blend_rate=\"77\" rot=\"-0.25\" visible=\"false\"/>";
    const Loaded l = LoadText(t, dir, Project("", "<animation name=\"A\"><sprites>" + Polygon("", keys) +
                                                      "</sprites></animation>"));
    ASSERT_TRUE(l.result.ok);
    const auto& items = Anim(t, 0).children.at(0)->keys.items;
    ASSERT_EQ(items.size(), 4u);
    // blend_rate keeps out-of-range values as written, and the unreadable "abc" becomes 0. rot
    // values inf and nan become 0.0. 1e999 is only checked to be finite.
    EXPECT_EQ(items[0].attribute.blend_rate, 300);  // kept; drawing caps it
    EXPECT_EQ(items[0].attribute.rot, 0.0);
    EXPECT_FALSE(items[0].attribute.visible);  // only exactly "true" is true
    // hflip="true" sets the bit with value 1, while vflip="1" is not the text true and adds
    // nothing. flip therefore ends as 1.
    EXPECT_EQ(items[0].attribute.flip, 1);
    EXPECT_EQ(items[1].attribute.blend_rate, -5);
    EXPECT_EQ(items[1].attribute.rot, 0.0);
    EXPECT_EQ(items[1].attribute.pivotX, -3);
    EXPECT_EQ(items[1].attribute.pivotY, 4);
    // Key 1 gives no visible attribute and comes out visible, so visible defaults to true.
    EXPECT_TRUE(items[1].attribute.visible);
    EXPECT_EQ(items[2].attribute.blend_rate, 0);
    EXPECT_TRUE(std::isfinite(items[2].attribute.rot));
    EXPECT_EQ(items[3].attribute.blend_rate, 77);
    EXPECT_EQ(items[3].attribute.rot, -0.25);
    EXPECT_FALSE(items[3].attribute.visible);
}

TEST(ProjectReader, SpritePropertiesAndColours) {
    TestDocument t;
    TempFolder dir;
    const std::string key = "<keyframe/>";
    const std::string sprites =
        Polygon("", key) +
        Polygon("tl_color=\"FF0000FF\" tr_color=\"zz\" bl_color=\" 0Xabc\" br_color=\"0x1FFFFFFFF\"", key) +
        Polygon("name=\"n\" tag=\"-9\" visible=\"false\" lock=\"true\" handling_type=\"mask\" draw_op=\"diff\" "
                "interpolation_filter=\"bilinear\"",
                key) +
        Polygon("tag=\"99999999999\" handling_type=\"nonsense\" draw_op=\"ADD\"", key);
    const Loaded l = LoadText(t, dir, Project("", "<animation name=\"A\"><sprites>" + sprites + "</sprites></animation>"));
    ASSERT_TRUE(l.result.ok);
    const auto& layers = Anim(t, 0).children;
    ASSERT_EQ(layers.size(), 4u);
    // The lambda copies the colors of layer i, cast as a colored polygon. All four layers come
    // from Polygon.
    auto colors = [&](int i) { return static_cast<const CSpriteColoredPolygon&>(*layers[i]).colors; };
    EXPECT_EQ(colors(0), PolygonColors());
    // "zz" reads 0, and " 0Xabc" reads 0xABC after skipping the space and the upper-case prefix.
    // 0x1FFFFFFFF is past 32 bits and reads 0, unlike integer attributes, which clamp.
    EXPECT_EQ(colors(1), PolygonColors(0xFF0000FFu, 0, 0xABCu, 0));
    EXPECT_EQ(layers[2]->name, "n");
    EXPECT_EQ(layers[2]->tag, -9);
    EXPECT_FALSE(layers[2]->visible);
    EXPECT_TRUE(layers[2]->lock);
    // The names mask, diff and bilinear read as 2, 12 and 1. In the last sprite, nonsense and the
    // upper-case ADD both read 0, and tag 99999999999 clamps to INT32_MAX.
    EXPECT_EQ(layers[2]->handling_type, 2);
    EXPECT_EQ(layers[2]->draw_op, 12);
    EXPECT_EQ(layers[2]->interpolation_filter, 1);
    EXPECT_EQ(layers[3]->tag, INT32_MAX);
    EXPECT_EQ(layers[3]->handling_type, 0);
    EXPECT_EQ(layers[3]->draw_op, 0);
}

TEST(ProjectReader, ValueTexts) {
    // Hex with an optional 0x or 0X prefix, read up to the first non-hex character. "  0x12g"
    // gives 0x12. A bare "0x" gives 0. The nine digits of "100000000" exceed 32 bits and give 0.
    const std::pair<const char*, std::uint32_t> colours[] = {
        {"0xFFFFFFFF", 0xFFFFFFFFu}, {"FF0000FF", 0xFF0000FFu}, {"zz", 0},       {"", 0},
        {"  0x12g", 0x12u},          {"0x", 0},                 {"100000000", 0}, {"0XfF", 0xFFu},
    };
    for (const auto& [text, value] : colours)
        EXPECT_EQ(TextToColour(text), value) << text;
    // Integers skip leading blanks, take an optional sign, and stop at the first non-digit, so "1
    // 2" gives 1. Overflow clamps to the nearer limit. Twenty digits with leading zeros still give
    // 42.
    const std::pair<const char*, std::int32_t> ints[] = {
        {"0", 0},   {"-5", -5},           {" \t12x", 12},         {"+7", 7},       {"", 0},
        {"-", 0},   {"abc", 0},           {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX}, {"-2147483649", INT32_MIN}, {"99999999999999999999999", INT32_MAX},
        {"00000000000000000042", 42}, {"1 2", 1},
    };
    for (const auto& [text, value] : ints)
        EXPECT_EQ(ReadInt32(text), value) << text;
}

TEST(ProjectReader, AnimationsAndMarkers) {
    TestDocument t;
    TempFolder dir;
    const Loaded l = LoadText(
        t, dir,
        Project("", "<animation name=\"big\" width=\"99999\" height=\"-5\"/>"
                    "<animation width=\"abc\" height=\"16384\"/>"
                    "<animation name=\"m\" width=\"10\" height=\"20\"><markers>"
                    "<marker frame=\"9\" type=\"b\" name=\"2\"/><marker frame=\"1\" type=\"a\" name=\"1\"/>"
                    "<marker frame=\"9\" type=\"c\" name=\"3\"/><marker/><other frame=\"4\"/></markers>"
                    "<marker frame=\"50\" type=\"outside\" name=\"\"/></animation>"));
    ASSERT_TRUE(l.result.ok);
    ASSERT_EQ(t.doc().Animations.Count(), 3);
    // Width 99999 and height -5 are kept as written. The nameless second animation has an empty
    // name, and its width "abc" reads 0.
    EXPECT_EQ(Anim(t, 0).rect, TRect(0, 0, 99999, -5));  // as the file says
    EXPECT_EQ(Anim(t, 1).rect, TRect(0, 0, 0, 16384));
    EXPECT_EQ(Anim(t, 1).animation_name, "");
    // Markers sort by frame. Of the two at frame 9, the later one (c, 3) wins. The bare <marker/>
    // becomes frame 0 with empty texts. The <other> element and the marker standing outside
    // <markers> are not read.
    EXPECT_EQ(Anim(t, 2).markers,
              (std::vector<FrameMarker>{{"", "", 0}, {"a", "1", 1}, {"c", "3", 9}}));
}

TEST(ProjectReader, TexturesResolveAgainstTheProjectFolderAndFailuresAreCollected) {
    TestDocument t;
    TempFolder dir;
    CopyImage("rgba8.png", dir / "proj/tex/hero.png");
    CopyImage("rgb8.png", dir / "img/other.png");
    CopyImage("jpeg_gray.jpg", dir / "proj/gray.jpg");
    ::mkfifo((dir / "proj/pipe.png").c_str(), 0644);
    // The working folder is recorded here, so the test can show at the end that the load leaves it
    // unchanged.
    const std::string cwd = std::filesystem::current_path().string();
    const std::string cellKey = "<keyframe x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>";
    const std::string text = Project(
        "<texture src=\"tex/hero.png\"/><texture src=\"missing.png\"/><texture/><texture src=\"gray.jpg\"/>"
        "<texture src=\"notes.txt\"/><texture src=\"pipe.png\"/><texture src=\"../img/./other.png\"/>",
        "<animation name=\"A\"><sprites>"
        "<sprite type=\"cell\" src_image=\"hero.png\"><keyframes>" + cellKey + "</keyframes></sprite>"
        "<sprite type=\"cell\" src_image=\"missing.png\"><keyframes>" + cellKey + cellKey + "</keyframes></sprite>"
        "<sprite type=\"cell\" src_image=\"tex/hero.png\"><keyframes>" + cellKey + "</keyframes></sprite>"
        "<sprite type=\"cell\"><keyframes>" + cellKey + "</keyframes></sprite>"
        "<sprite type=\"cell\" src_image=\"other.png\"></sprite>"
        "<sprite type=\"animation\" src_image=\"other.png\"><keyframes>" + cellKey + "</keyframes></sprite>"
        "<sprite type=\"cell\" src_image=\"other.png\"><keyframes>" + cellKey + "</keyframes></sprite>"
        "</sprites></animation>");
    // The project sits in dir/proj, so src paths resolve against that folder. Seven texture
    // elements give six textures because the one without src adds none.
    const Loaded l = LoadText(t, dir, text, "proj/p.saml");
    EXPECT_EQ(l.thrown, "");
    EXPECT_TRUE(l.result.ok) << l.result.error;
    // Textures that fail stay, in file order, as missing textures without an image.
    ASSERT_EQ(t.doc().Textures.Count(), 6);
    // "../img/./other.png" is stored normalised as dir/img/other.png.
    const std::string paths[] = {dir / "proj/tex/hero.png", dir / "proj/missing.png", dir / "proj/gray.jpg",
                                 dir / "proj/notes.txt", dir / "proj/pipe.png", dir / "img/other.png"};
    for (int i = 0; i < 6; ++i) {
        const CImageCell* texture = t.doc().Textures.TextureAt(i);
        EXPECT_EQ(texture->path, paths[i]);
        // Indexes 1 to 4 fail to load. Each stays in file order as a texture without an image,
        // holding one all-zero cell.
        const bool missing = i >= 1 && i <= 4;
        EXPECT_EQ(texture->image && texture->image->image, !missing) << i;
        ASSERT_EQ(texture->cells.size(), 1) << i;
        if (missing) {
            EXPECT_EQ(texture->cells.CellAt(0), CCellRect(0, 0, 0, 0, 0)) << i;
        }
    }
    ASSERT_EQ(l.result.texture_failures.size(), 4u);
    EXPECT_EQ(l.result.texture_failures[0].path, dir / "proj/missing.png");
    EXPECT_EQ(l.result.texture_failures[1].path, dir / "proj/gray.jpg");
    EXPECT_EQ(l.result.texture_failures[2].path, dir / "proj/notes.txt");
    EXPECT_EQ(l.result.texture_failures[3].path, dir / "proj/pipe.png");
    // The FIFO is refused before any read as "not a regular file". Every failure carries some
    // error text.
    EXPECT_EQ(l.result.texture_failures[3].error, "not a regular file");
    for (const TextureLoadFailure& f : l.result.texture_failures)
        EXPECT_FALSE(f.error.empty()) << f.path;
    // The first, the missing texture's and the last cell layers find their textures; the
    // others name none by its file name and are dropped.
    ASSERT_EQ(Anim(t, 0).children.size(), 3u);
    const auto& first = static_cast<const CSpriteImageCell&>(*Anim(t, 0).children[0]);
    const auto& onMissing = static_cast<const CSpriteImageCell&>(*Anim(t, 0).children[1]);
    const auto& last = static_cast<const CSpriteImageCell&>(*Anim(t, 0).children[2]);
    EXPECT_EQ(first.texture, t.doc().Textures.TextureAt(0));
    EXPECT_EQ(first.cell, 0);
    // x 1, y 2, width 3, height 4 give TRect(1, 2, 4, 6).
    EXPECT_EQ(first.keys.items.front().attribute.rect, TRect(1, 2, 4, 6));
    EXPECT_EQ(onMissing.texture, t.doc().Textures.TextureAt(1));
    EXPECT_EQ(onMissing.keys.items.size(), 1u);  // its two keys are for the same frame
    EXPECT_EQ(last.texture, t.doc().Textures.TextureAt(5));
    // The load does not change the working folder, even though it resolved paths against the
    // project folder.
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST(ProjectReader, ResolvingTexturePaths) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "p/q");
    // Each entry pairs src and project path with the expected result. Only the first string of the
    // expected pair is compared. src is resolved against the project file's folder and normalised.
    // An absolute src ignores that folder. A folder that does not exist, or no folder at all,
    // leaves src unchanged.
    const std::pair<std::string, std::string> cases[][2] = {
        {{"t.png", dir / "p/a.saml"}, {dir / "p/t.png", ""}},
        {{"../x/./t.png", dir / "p/q/a.saml"}, {dir / "p/x/t.png", ""}},
        {{"/abs/../t.png", dir / "p/a.saml"}, {"/t.png", ""}},
        {{"t.png", dir / "missing/a.saml"}, {"t.png", ""}},
        {{"t.png", "a.saml"}, {"t.png", ""}},
    };
    for (const auto& c : cases) {
        std::string out;
        ResolveTexturePath(out, c[0].first, c[0].second);
        EXPECT_EQ(out, c[1].first) << c[0].first << " in " << c[0].second;
    }
}

// ---- files that cannot be read ----

TEST(ProjectReader, FilesThatCannotBeReadAreReportedWithTheirReason) {
    TestDocument t;
    TempFolder dir;
    ::mkfifo((dir / "fifo.saml").c_str(), 0644);
    std::filesystem::create_directories(dir / "folder.saml");
    WriteBytes(dir / "bad.saml", Project("<texture src=\"a.png\"/>", "<animation name=\"A\"/>") + "\n\n<x>");
    WriteBytes(dir / "empty.saml", "");
    const std::pair<std::string, std::string> cases[] = {
        {dir / "missing.saml", "cannot be opened"},
        {dir / "fifo.saml", "not a regular file"},
        {dir / "folder.saml", "folder"},
        {dir / "bad.saml", "line 4"},
        {dir / "empty.saml", "no element found"},
    };
    for (const auto& [path, reason] : cases) {
        const ProjectLoadResult r = t.doc().LoadFile(path);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(reason), std::string::npos) << r.error;
        // FileName takes the requested path even when the load fails.
        EXPECT_EQ(t.doc().FileName, path);
    }
    // A parse error keeps the textures read before it and the finished animation blocks.
    EXPECT_FALSE(t.doc().LoadFile(dir / "bad.saml").ok);
    // The earlier failed loads leave only what this last parse kept: the one animation whose block
    // finished before the error.
    EXPECT_EQ(t.doc().Animations.Count(), 1);
}

TEST(ProjectReader, TheSizeLimitHoldsToTheByte) {
    TempFolder dir;
    const std::string text = Project("", "<animation name=\"Edge\"/>");
    // The limit itself is accepted and one byte more is refused. The refusal's text carries
    // "100000000" and loads no animation.
    for (const std::int64_t size : {kMaxProjectFileSize, kMaxProjectFileSize + 1}) {
        const std::string path = dir / ("s" + std::to_string(size) + ".saml");
        WriteBytes(path, text);
        // Sparse: the zeros after the text take no disk space, and end the parsed text.
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        TestDocument t;
        const ProjectLoadResult r = t.doc().LoadFile(path);
        if (size == kMaxProjectFileSize) {
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(t.doc().Animations.Count(), 1);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find("100000000"), std::string::npos) << r.error;
            EXPECT_EQ(t.doc().Animations.Count(), 0);
        }
    }
}

TEST(ProjectReader, TruncatedFilesFailCleanly) {
    TempFolder dir;
    TestDocument t;
    // Every cut before the end of the root's end tag.
    const std::string whole = Golden("polygon.saml");
    // In memory: the cuts test the parser and the handlers, not the file system.
    for (std::size_t n = 0; n + 2 < whole.size(); ++n) {
        t.doc().ClearAnimations();
        CSAMLReader reader(&t.doc());
        EXPECT_FALSE(reader.ReadText(whole.data(), n, dir / "t.saml")) << n;
        EXPECT_NE(reader.ErrorText().find("t.saml: not a well-formed project file"), std::string::npos) << n;
        // Animations pass to the document at the end tag of their block, not before.
        const std::size_t handedOver = whole.find("</animations>") + std::strlen("</animations>");
        // handedOver is the offset just past the animations end tag. Cuts at or beyond it already
        // have the animation, and shorter cuts have none.
        EXPECT_EQ(t.doc().Animations.Count(), n >= handedOver ? 1 : 0) << n;
    }
    // The whole file, for contrast.
    t.doc().ClearAnimations();
    CSAMLReader reader(&t.doc());
    // The full text reads successfully through the same ReadText call, so each failure above comes
    // from the cut alone.
    EXPECT_TRUE(reader.ReadText(whole.data(), whole.size(), dir / "t.saml"));
    EXPECT_EQ(t.doc().Animations.Count(), 1);
}

TEST(ProjectReader, HostileStructures) {
    TestDocument t;
    TempFolder dir;
    // Deep nesting inside a sprite and around the root.
    std::string deep;
    // 20000 levels of sprites, sprite and keyframes nest inside one animation. The load must fail.
    for (int i = 0; i < 20000; ++i)
        deep += "<sprites><sprite type=\"polygon\"><keyframes>";
    Loaded l = LoadText(t, dir, Project("", "<animation name=\"A\"><sprites>" + deep + "</sprites></animation>"));
    EXPECT_FALSE(l.result.ok);
    std::string open, close;
    for (int i = 0; i < 20000; ++i) {
        open += "<a>";
        close += "</a>";
    }
    // 20000 unknown elements around saml are allowed, and its animation is still read.
    l = LoadText(t, dir, kHead + open + "<saml><animations><animation name=\"In\"/></animations></saml>" + close);
    EXPECT_TRUE(l.result.ok);
    EXPECT_EQ(t.doc().Animations.Count(), 1);
    // A huge attribute value.
    const std::string huge(2 << 20, 'n');
    l = LoadText(t, dir, Project("", "<animation name=\"" + huge + "\"/>"));
    EXPECT_TRUE(l.result.ok);
    EXPECT_EQ(Anim(t, 0).animation_name.size(), huge.size());
    // An external entity is never resolved; an external document type is refused.
    WriteBytes(dir / "inject.xml", "<texture src=\"a.png\"/>");
    l = LoadText(t, dir,
                 kHead + "<!DOCTYPE saml [<!ENTITY e SYSTEM \"" + (dir / "inject.xml") +
                     "\">]><saml><textures>&e;</textures><animations><animation name=\"A\"/></animations></saml>");
    // inject.xml would add a texture if the entity were expanded. A count of 0 and no failures
    // show it is not expanded, while the load still succeeds.
    EXPECT_TRUE(l.result.ok) << l.result.error;
    EXPECT_EQ(t.doc().Textures.Count(), 0);
    EXPECT_TRUE(l.result.texture_failures.empty());
    l = LoadText(t, dir, kHead + "<!DOCTYPE saml SYSTEM \"" + (dir / "inject.xml") + "\"><saml/>");
    EXPECT_FALSE(l.result.ok);
}

// However a read ends, its file is closed and the global read target is cleared.
TEST(ProjectReader, EveryEndOfAReadClosesTheFileAndClearsTheTarget) {
    // Counts the entries of /proc/self/fd. The iterator's own descriptor is included in every
    // count alike, so comparing before and after shows whether a read left a file open.
    const auto openDescriptors = [] {
        const std::filesystem::directory_iterator all("/proc/self/fd");
        return std::distance(std::filesystem::begin(all), std::filesystem::end(all));
    };
    TestDocument t;
    TempFolder dir;
    WriteBytes(dir / "good.saml", Project("<texture src=\"a.png\"/>", "<animation name=\"A\"/>"));
    WriteBytes(dir / "broken.saml", Project("<texture src=\"a.png\"/>", "<animation>"));
    WriteBytes(dir / "profile.saml", kHead + "<saml profile=\"2\"/>");
    ::mkfifo((dir / "fifo.saml").c_str(), 0644);
    enum End { kOk, kFails, kThrows };
    struct Case {
        const char* file;
        bool loaderThrows;
        End end;
    } cases[] = {
        {"good.saml", false, kOk},       {"broken.saml", false, kFails}, {"profile.saml", false, kThrows},
        {"good.saml", true, kThrows},    {"fifo.saml", false, kFails},   {"missing.saml", false, kFails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.loaderThrows ? ", loader throws" : ""));
        const auto before = openDescriptors();
        TSpriteDataModule* seen = nullptr;
        CSAMLReader reader(&t.doc());
        reader.SetTextureLoader([&](TSpriteDataModule&, const std::string&) {
            // Records the global SamlReadTarget while the loader runs. For good.saml and
            // broken.saml the texture comes before any error, so the loader always runs there.
            seen = SamlReadTarget;
            if (c.loaderThrows)
                throw 42;  // midway, and no exception type the reader knows
        });
        // Starting at kThrows means any exception out of Read leaves that value, since the catch
        // assigns nothing.
        End end = kThrows;
        try {
            end = reader.Read(dir / c.file) ? kOk : kFails;
        } catch (...) {
        }
        EXPECT_EQ(end, c.end);
        if (std::string(c.file) == "good.saml" || std::string(c.file) == "broken.saml") {
            EXPECT_EQ(seen, &t.doc());
        }
        // After every kind of end the global target is null again, and the descriptor count
        // matches the count before the read.
        EXPECT_EQ(SamlReadTarget, nullptr);
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST(ProjectReader, MessageTextsPassToTheCallerWithWhatWasReadSoFar) {
    TestDocument t;
    TempFolder dir;
    // The notification count before the load is recorded, so the test can show the throw adds
    // none.
    const int before = t.notifications;
    const Loaded l = LoadText(t, dir,
                              kHead + "<x><saml><animations><animation name=\"A\"/></animations></saml>"
                                      "<saml profile=\"3\"/></x>");
    // The first saml element is read in full. The second, with profile 3, throws the profile
    // message.
    EXPECT_EQ(l.thrown, "サポートされていないプロファイルです");
    EXPECT_EQ(t.doc().Animations.Count(), 1);
    // No selection after a throw: the reader's own choice, the last animation handed over, stays.
    EXPECT_EQ(t.doc().Animations.Current(), &Anim(t, 0));
    EXPECT_EQ(t.notifications, before);
    // FileName is set even though the load ended in a throw.
    EXPECT_EQ(t.doc().FileName, dir / "p.saml");
}

// ---- textures that cannot be loaded ----

// A texture file gone or damaged since the save: its layers are kept (drawing nothing),
// and saving writes texture and layers back exactly as they were read.
TEST(ProjectReader, MissingTexturesKeepTheirLayersThroughASave) {
    TempFolder dir;
    CopyImage("rgba8.png", dir / "proj/tex/hero.png");
    CopyImage("rgb8.png", dir / "img/other.png");
    TestDocument original;
    BuildLayersOnly(original.doc(), dir.path);
    original.doc().Textures.Clear();
    CImageCell* hero = original.doc().Textures.AddTexture(dir / "proj/tex/hero.png");
    CImageCell* other = original.doc().Textures.AddTexture(dir / "img/other.png");
    auto& layers = original.doc().Animations.Current()->children;
    static_cast<CSpriteImageCell&>(*layers[0]).texture = hero;
    static_cast<CSpriteImageCell&>(*layers[1]).texture = other;
    for (AnimationSequenceItem& key : layers[0]->keys.items)
        key.attribute.rot = 0.0;
    // The saved text with both textures present becomes the reference for the later re-save.
    const std::string path = SaveProject(original.doc(), dir / "proj/a.saml");
    const std::string saved = ReadBytes(path);

    std::filesystem::remove(dir / "proj/tex/hero.png");
    // One texture is deleted and the other is overwritten with text that is not an image. Both
    // then fail, in texture order.
    WriteBytes(dir / "img/other.png", "not a png");
    TestDocument copy;
    const ProjectLoadResult result = copy.doc().LoadFile(path);
    EXPECT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.texture_failures.size(), 2u);
    EXPECT_EQ(result.texture_failures[0].path, dir / "proj/tex/hero.png");
    EXPECT_EQ(result.texture_failures[1].path, dir / "img/other.png");
    ASSERT_EQ(copy.doc().Textures.Count(), 2);
    const CSpriteAnimation* animation = copy.doc().Animations.Current();
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->children.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto& layer = static_cast<const CSpriteImageCell&>(*animation->children[std::size_t(i)]);
        EXPECT_EQ(layer.texture, copy.doc().Textures.TextureAt(i));
        // The key counts are compared with the original's layers, which stay alive in the original
        // document.
        EXPECT_EQ(layer.keys.items.size(), layers[std::size_t(i)]->keys.items.size());
    }
    // Drawing the layers of missing textures changes no pixel.
    quill::image32 canvas;
    canvas.create(64, 48);
    canvas.fill(0xFF102030u);
    // Layers whose texture has no image draw nothing, so every pixel must keep the fill value.
    copy.doc().RenderCurrent(canvas, TPoint(32, 24), 1, 0);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            ASSERT_EQ(canvas.rows[std::size_t(y)][x], 0xFF102030u) << x << "," << y;

    SaveProject(copy.doc(), dir / "proj/b.saml");
    // The re-save must equal the save made while the images still existed, texture paths and
    // layers included.
    EXPECT_EQ(ReadBytes(dir / "proj/b.saml"), saved);
    // And once more: nothing is lost on the second round either.
    TestDocument again;
    EXPECT_TRUE(again.doc().LoadFile(dir / "proj/b.saml").ok);
    EXPECT_EQ(again.doc().Animations.Current()->children.size(), 2u);
    EXPECT_TRUE(SameDocument(Comparable(copy.doc()), Comparable(again.doc())));
}

// ---- names XML cannot hold ----

// U+FFFE and U+FFFF (a PSD layer name may hold them) are written as U+FFFD, so the file
// reads back with every layer.
TEST(ProjectReader, NamesWithNoncharactersAreSavedReadablyAsReplacementCharacters) {
    // These are the UTF-8 byte sequences of U+FFFE, U+FFFF and U+FFFD.
    const std::string fffe = "\xEF\xBF\xBE", ffff = "\xEF\xBF\xBF", fffd = "\xEF\xBF\xBD";
    TempFolder dir;
    TestDocument original;
    CSpriteAnimation& a = ResetTo(original.doc(), "anim" + fffe, 64, 48);
    // One name holds U+FFFE between letters, one is U+FFFF alone, and one is plain. The animation
    // name also ends in U+FFFE.
    for (const std::string& name : {"a" + fffe + "b", ffff, std::string("plain")}) {
        auto layer = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 2, 2));
        layer->name = name;
        a.children.push_back(std::move(layer));
    }
    const std::string path = SaveProject(original.doc(), dir / "n.saml");
    // Neither noncharacter sequence may appear anywhere in the saved file.
    EXPECT_EQ(ReadBytes(path).find(fffe), std::string::npos);
    EXPECT_EQ(ReadBytes(path).find(ffff), std::string::npos);

    TestDocument copy;
    const ProjectLoadResult result = copy.doc().LoadFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    const CSpriteAnimation* read = copy.doc().Animations.Current();
    ASSERT_NE(read, nullptr);
    // Each noncharacter comes back as U+FFFD in the same place, while the plain name is unchanged.
    EXPECT_EQ(read->animation_name, "anim" + fffd);
    ASSERT_EQ(read->children.size(), 3u);
    EXPECT_EQ(read->children[0]->name, "a" + fffd + "b");
    EXPECT_EQ(read->children[1]->name, fffd);
    EXPECT_EQ(read->children[2]->name, "plain");
}
