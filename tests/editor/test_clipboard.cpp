// Copy and Paste through the window: the exact bytes of both clipboard blocks, pasting a
// key frame and each kind of layer with its undo step, and blocks from elsewhere that are
// refused with nothing changed.
#include "document_actions_support.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

#include <cmath>
#include <cstring>
#include <limits>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_group.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "editor/clipboard_actions.h"
#include "editor/components/clipboard_component.h"
#include "editor/draw_grid.h"
#include "imagelib/image_file.h"
#include "support/case_name.h"
#include "tests/document/document_compare.h"

using edtest::ActionsFixture;

namespace {

// The key-frame block's clipboard format; its bytes are built by KeyBlock below and its registered
// name is checked in the component test.
const QString kKeyMime = QStringLiteral("application/x-Tambry_KeyFrame");
// The sprite block's clipboard format: three little-endian 32-bit words, the module token, the
// animation's id and the sprite's id, 12 bytes in all.
const QString kSpriteMime = QStringLiteral("application/x-Tambry_Sprite");

// Returns an empty array both when the clipboard holds nothing and when it lacks this format, so
// an isEmpty check covers both.
QByteArray Held(const QString& mime) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(mime) ? data->data(mime) : QByteArray();
}

// Replaces the whole clipboard with one format; Qt's clipboard takes ownership of the QMimeData,
// so it is not deleted here.
void Put(const QString& mime, const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(mime, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Appends v lowest byte first, so 0x01020304 becomes 04 03 02 01 whatever the host's byte order.
void Le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

std::vector<std::uint8_t> Bytes(const QByteArray& a) { return {a.begin(), a.end()}; }

QByteArray Block(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// The key-frame block written field by field from the table of its layout.
std::vector<std::uint8_t> KeyBlock(TRect r, std::uint32_t rate, std::uint8_t visible, double rot, TPoint pivot) {
    // Layout: rectangle at bytes 0 to 15, blend rate 16 to 19, visibility 20, padding 21 to 23,
    // the angle's IEEE bits 24 to 31, pivot 32 to 39, eight trailing zero bytes 40 to 47, 48 bytes
    // in all.
    std::vector<std::uint8_t> b;
    Le32(b, std::uint32_t(r.Left));
    Le32(b, std::uint32_t(r.Top));
    Le32(b, std::uint32_t(r.Right));
    Le32(b, std::uint32_t(r.Bottom));
    Le32(b, rate);
    b.push_back(visible);
    // Three padding bytes keep the angle's double at offset 24.
    b.insert(b.end(), 3, 0);
    std::uint64_t bits;
    // memcpy takes the double's bit pattern without the undefined behaviour of a pointer cast; the
    // two halves then go out low word first.
    std::memcpy(&bits, &rot, 8);
    Le32(b, std::uint32_t(bits));
    Le32(b, std::uint32_t(bits >> 32));
    Le32(b, std::uint32_t(pivot.X));
    Le32(b, std::uint32_t(pivot.Y));
    // Bytes 40 to 47 stay zero, so no flip is written even when the copied sprite has one.
    b.insert(b.end(), 8, 0);
    return b;
}

// Clearing in both constructor and destructor keeps blocks left on the system clipboard by one
// test from reaching the next.
struct ClipboardFixture : ActionsFixture {
    ClipboardFixture() {
        QGuiApplication::clipboard()->clear();
        w().activateWindow();
    }
    ~ClipboardFixture() { QGuiApplication::clipboard()->clear(); }
    CSpriteAnimation* Current() { return document->Animations.Current(); }
    // The raw pointer is taken before the call, since the call gets s by reference and may take it
    // over; the redraw lets the window show the new layer before it is selected.
    CSpriteBase* Add(std::unique_ptr<CSpriteBase> s) {
        CSpriteBase* raw = s.get();
        EXPECT_TRUE(document->AddSpriteToCurrent(s));
        w().RedrawScreen();
        return raw;
    }
    // The canvas's focus edit decides between whole layers and key frames.
    void FocusCanvas() {
        // The assertion makes sure focus really moved, since otherwise Copy would act on key
        // frames and the test would check the wrong path.
        w().SpriteMoveEdit->setFocus();
        ASSERT_EQ(w().focusWidget(), w().SpriteMoveEdit);
    }
    void FocusTimeLine() {
        w().TimeListGrid->setFocus();
        // Only being away from the canvas edit matters, so it is checked with inequality.
        ASSERT_NE(w().focusWidget(), w().SpriteMoveEdit);
    }
    // Layer is set before frame, so the frame is chosen on the new layer's row.
    void Select(int layer, int frame) {
        w().SetLayer(layer);
        w().SetFrame(frame);
    }
};

}  // namespace

// The sprite has a key at 6 besides its first key; it also gets an H flip there that the expected
// block leaves out, since the trailing bytes are zero.
TEST(Clipboard, KeyFrameBlockBytesAndTheOtherFormatStays) {
    ClipboardFixture f;
    CSpriteBase* s = f.Add(std::make_unique<CSpriteColoredPolygon>(0, TRect(-3, 4, 100, 200)));
    s->AddKeyFrame(6);
    s->SetAlphaKey(6, 128);
    s->SetVisibleKey(6, false);
    s->SetAngleKey(6, 0.5);
    s->SetPivotKey(6, TPoint(7, -8));
    s->SetHFlipKey(6, true);
    f.FocusTimeLine();
    // Plain text placed first shows that Copy adds its formats beside what the clipboard holds
    // instead of replacing it.
    Put(QStringLiteral("text/plain"), "keep me");

    // Between two keys nothing is copied.
    f.Select(0, 3);
    f.w().CopyAction->trigger();
    // Frame 3 is between keys, so Copy writes no key block.
    EXPECT_TRUE(Held(kKeyMime).isEmpty());

    f.Select(0, 6);
    f.w().CopyAction->trigger();
    // Visibility false is encoded as byte 0 and the blend rate as 128 in bytes 16 to 19.
    EXPECT_EQ(Bytes(Held(kKeyMime)), KeyBlock(TRect(-3, 4, 100, 200), 128, 0, 0.5, TPoint(7, -8)));
    EXPECT_EQ(Held(QStringLiteral("text/plain")), QByteArray("keep me"));

    // A layer copied with the canvas focused writes the sprite block beside the key block.
    f.FocusCanvas();
    // With the canvas focused the sprite block is written while the key block copied earlier
    // stays.
    f.w().CopyAction->trigger();
    std::vector<std::uint8_t> expected;
    Le32(expected, clipblock::ModuleToken());
    Le32(expected, f.Current()->id);
    Le32(expected, s->id);
    EXPECT_EQ(Bytes(Held(kSpriteMime)), expected);
    EXPECT_EQ(Bytes(Held(kKeyMime)), KeyBlock(TRect(-3, 4, 100, 200), 128, 0, 0.5, TPoint(7, -8)));
    // A zero token is ruled out, so a zeroed block cannot pass as one from this program.
    EXPECT_NE(clipblock::ModuleToken(), 0u);
}

TEST(Clipboard, ComponentRegistersOneIdPerNameAndCopiesAtMostTheBuffer) {
    ClipboardFixture f;
    // Looking up one name twice must give the same id, and another name a different one.
    const unsigned id = TClipboardComponent::GetClipboardFormatType("Tambry_KeyFrame");
    EXPECT_EQ(TClipboardComponent::GetClipboardFormatType("Tambry_KeyFrame"), id);
    EXPECT_NE(TClipboardComponent::GetClipboardFormatType("Tambry_Sprite"), id);
    EXPECT_EQ(f.w().KeyFrame_Clipboard->FormatName(), "Tambry_KeyFrame");
    EXPECT_EQ(f.w().Sprite_Clipboard->FormatName(), "Tambry_Sprite");

    TClipboardComponent c;
    const char data[] = "0123456789";
    // The window is null here; the component is used on its own, with the id just registered.
    ASSERT_TRUE(c.SetDataToClipboard(nullptr, id, data, 10));
    char small[4] = {};
    // The return value is the stored size, 10, even though only the 4 bytes that fit the buffer
    // are copied.
    EXPECT_EQ(c.GetDataFromClipboard(nullptr, id, small, 4), 10u);
    EXPECT_EQ(std::string(small, 4), "0123");
    // A null buffer of length 0 works as a size query.
    EXPECT_EQ(c.GetDataFromClipboard(nullptr, id, nullptr, 0), 10u);
    // A name registered but never written gives 0 bytes; an id never registered cannot be written
    // at all.
    EXPECT_EQ(c.GetDataFromClipboard(nullptr, TClipboardComponent::GetClipboardFormatType("Nothing"), small, 4), 0u);
    EXPECT_FALSE(c.SetDataToClipboard(nullptr, 12345, data, 10));
}

TEST(Clipboard, KeyFramePasteCreatesOrEditsAKeyAsOneStep) {
    ClipboardFixture f;
    // Layer 0 is the source: its key at frame 0 gets blend rate 200, angle -1.25 and pivot (3, 4).
    CSpriteBase* source = f.Add(std::make_unique<CSpriteColoredPolygon>(0, TRect(10, 20, 30, 60)));
    source->SetAlphaKey(0, 200);
    source->SetAngleKey(0, -1.25);
    source->SetPivotKey(0, TPoint(3, 4));
    CSpriteBase* target = f.Add(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 5, 5)));
    target->AddKeyFrame(8);
    target->SetVFlipKey(8, true);
    auto* group = static_cast<CSpriteGroup*>(f.Add(std::make_unique<CSpriteGroup>(0, TRect(0, 0, 2, 2))));
    group->AddKeyFrame(8);
    f.FocusTimeLine();
    f.Select(0, 0);
    f.w().CopyAction->trigger();

    // Cases run in order on one document, so a later case on layer 1 sees the key an earlier one
    // pasted, and hadKey is read fresh each time.
    struct Case {
        int layer, frame;
        TRect rect;
    };
    // Between two keys a key is created; on a key it is edited and keeps its flips; a
    // group gets a 10 x 10 rectangle around the copied one's centre.
    for (const Case& c : {Case{1, 4, TRect(10, 20, 30, 60)}, Case{1, 8, TRect(10, 20, 30, 60)},
                          Case{2, 8, TRect(15, 35, 25, 45)}}) {
        // Traces as 104, 108 and 208, layer times 100 plus frame.
        SCOPED_TRACE(c.layer * 100 + c.frame);
        CSpriteBase* sprite = f.w().SpriteAtLayer(c.layer);
        const bool hadKey = sprite->keys.HasKey(c.frame);
        // The flip is read before the paste; a pasted key must keep it because the block carries
        // no flip.
        const bool vflip = sprite->keys.IsVFlipAt(c.frame);
        f.Select(c.layer, c.frame);
        const DocumentLines before = DescribeDocument(*f.document);
        f.w().PasteAction->trigger();
        const AnimationSequenceItem* key = sprite->keys.GetKey(c.frame);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->attribute.rect, c.rect);
        EXPECT_EQ(key->attribute.blend_rate, 200);
        EXPECT_EQ(key->attribute.rot, -1.25);
        EXPECT_EQ(key->attribute.pivotX, 3);
        EXPECT_EQ(key->attribute.pivotY, 4);
        EXPECT_TRUE(key->attribute.visible);
        EXPECT_EQ(sprite->keys.IsVFlipAt(c.frame), vflip);
        // The paste, whether it creates or edits a key, is exactly one undo step.
        EXPECT_EQ(f.document->UndoList.size(), 1u);
        const DocumentLines after = DescribeDocument(*f.document);
        f.w().UndoActionExecute();
        EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
        EXPECT_EQ(sprite->keys.HasKey(c.frame), hadKey);
        f.w().RedoActionExecute();
        EXPECT_TRUE(SameDocument(after, DescribeDocument(*f.document)));
        // After the history is cleared, undo has nothing to act on, so the pasted key stays for
        // the next case.
        f.document->ClearHistory();
        f.w().UndoActionExecute();  // nothing left: the key stays
    }
}

TEST(Clipboard, EveryLayerKindPastesAsACloneOnTopAndUndoRemovesIt) {
    ClipboardFixture f;
    edtest::TempDir dir;
    // A 1 x 1 texture for the image cell.
    auto* pixels = new quill::image32;
    // The one-pixel image is saved as a PNG so the document can load it as a real texture file.
    pixels->create(1, 1);
    pixels->rows[0][0] = 0xFF112233;
    quill::CImage png(pixels);
    ASSERT_TRUE(quill::SavePng(dir.path + "/t.png", png));
    CImageCell* texture = f.document->Textures.AddTexture(dir.path + "/t.png");
    ASSERT_NE(texture, nullptr);

    CSpriteAnimation* first = f.Current();
    ASSERT_TRUE(f.document->AddAnimation("Other"));
    CSpriteAnimation* other = f.Current();
    // A second animation is added and then made current again; the layers below go into the first
    // one.
    f.document->Animations.current = first;

    CSpriteBase* cell = f.Add(std::make_unique<CSpriteImageCell>(0, TRect(1, 2, 3, 4), texture, 0));
    cell->SetName("cell");
    // Non-default settings and a lock, so the clone's comparisons below catch fields that are not
    // carried over.
    cell->handling_type = 1;
    cell->draw_op = 3;
    cell->interpolation_filter = 1;
    cell->SetLock(true);
    auto* group = static_cast<CSpriteGroup*>(f.Add(std::make_unique<CSpriteGroup>(0, TRect(0, 0, 8, 8))));
    group->children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 4, 4)));
    f.Add(std::make_unique<CSpriteColoredPolygon>(2, TRect(5, 5, 9, 9)))->SetTag(77);
    // Layer 3 refers to the other animation at frame 3 with offset (4, 5).
    f.Add(std::make_unique<CSpriteRefAnim>(other, 3, TPoint(4, 5)));

    f.FocusCanvas();
    for (int layer = 0; layer < 4; ++layer) {
        SCOPED_TRACE(layer);
        // Copied here, pasted into the other animation: the block names the source.
        f.document->Animations.current = first;
        f.w().RedrawScreen();
        f.w().SetLayer(layer);
        CSpriteBase* source = f.w().CurrentSprite();
        ASSERT_NE(source, nullptr);
        f.w().CopyAction->trigger();
        // Pasting the reference into the animation it shows would put that animation inside
        // itself, so layer 3 is pasted back into the first one.
        const bool into = layer != 3;  // a reference to the other animation stays here
        f.document->Animations.current = into ? other : first;
        CSpriteAnimation* target = f.Current();
        const int count = target->Count();
        const DocumentLines before = DescribeDocument(*f.document);
        f.w().PasteAction->trigger();
        ASSERT_EQ(target->Count(), count + 1);
        // The clone goes at index count, on top of the existing layers, and gets a new id.
        CSpriteBase* copy = target->ChildAt(count);
        EXPECT_NE(copy->id, source->id);
        EXPECT_EQ(copy->GetKind(), source->GetKind());
        EXPECT_EQ(copy->GetName(), source->GetName());
        EXPECT_EQ(copy->handling_type, source->handling_type);
        EXPECT_EQ(copy->draw_op, source->draw_op);
        EXPECT_EQ(copy->interpolation_filter, source->interpolation_filter);
        EXPECT_EQ(copy->GetLock(), source->GetLock());
        EXPECT_EQ(copy->GetTag(), source->GetTag());
        EXPECT_EQ(copy->keys.items, source->keys.items);
        // The window selects the pasted layer.
        EXPECT_EQ(f.w().TimeLine().CurrentLayer(), count);
        ASSERT_EQ(f.document->UndoList.size(), 1u);
        // Undo must restore the document as before, and redo must bring the clone back.
        EXPECT_TRUE(UndoRedoRoundTrip(f, before));
        f.document->ClearHistory();
    }
    // No paste raised a message, even though the clones crossed animations.
    EXPECT_TRUE(f.prompts.messages.empty());
}

TEST(Clipboard, ASpriteThatIsGoneOrNoCurrentAnimationPastesNothing) {
    ClipboardFixture f;
    f.Add(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 4, 4)));
    f.FocusCanvas();
    f.w().SetLayer(0);
    f.w().CopyAction->trigger();
    // Deleting the only layer leaves a sprite block naming an id no animation holds.
    ASSERT_TRUE(f.w().DeleteLayer(0));
    const DocumentLines before = DescribeDocument(*f.document);
    f.w().PasteAction->trigger();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
    // Nothing was changed and no undo step was recorded.
    EXPECT_TRUE(f.document->UndoList.empty());
}

namespace {

// One refused paste: which block and focus it uses, how the block is built, and the one message
// expected.
struct Hostile {
    const char* name;
    bool canvas;  // the paste runs with the canvas focused (sprite block)
    // Built from the fixture because the ids in sprite blocks exist only once the document is set
    // up.
    std::function<QByteArray(ClipboardFixture&)> block;
    const char* message;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& os, const Hostile& h) { return os << h.name; }

QByteArray SpriteBlock(std::uint32_t token, std::uint32_t animation, std::uint32_t sprite) {
    std::vector<std::uint8_t> b;
    Le32(b, token);
    Le32(b, animation);
    Le32(b, sprite);
    return Block(b);
}

// A small valid rectangle, so each key case is refused for one bad field only.
const TRect kGood(1, 2, 3, 4);

const std::vector<Hostile>& HostileBlocks() {
    static const std::vector<Hostile> cases = {
        {"KeyTooShort", false,
         [](ClipboardFixture&) { return Block(KeyBlock(kGood, 9, 1, 0, TPoint())).left(47); },
         "クリップボードのデータの長さが正しくありません。"},
        {"KeyTooLong", false,
         [](ClipboardFixture&) { return Block(KeyBlock(kGood, 9, 1, 0, TPoint())) + QByteArray(1, 0); },
         "クリップボードのデータの長さが正しくありません。"},
        {"NaNAngle", false,
         [](ClipboardFixture&) {
             // Non-finite angles are refused with the value message instead of being stored.
             return Block(KeyBlock(kGood, 9, 1, std::numeric_limits<double>::quiet_NaN(), TPoint()));
         },
         "クリップボードのキーフレームの値が正しくありません。"},
        {"InfiniteAngle", false,
         [](ClipboardFixture&) {
             return Block(KeyBlock(kGood, 9, 1, std::numeric_limits<double>::infinity(), TPoint()));
         },
         "クリップボードのキーフレームの値が正しくありません。"},
        {"VisibilityTwo", false, [](ClipboardFixture&) { return Block(KeyBlock(kGood, 9, 2, 0, TPoint())); },
         "クリップボードのキーフレームの値が正しくありません。"},
        {"HugeRectangle", false,
         [](ClipboardFixture&) {
             // The rectangle's width would be 2^32 - 1, which does not fit a 32-bit int.
             return Block(KeyBlock(TRect(INT32_MIN, 0, INT32_MAX, 10), 9, 1, 0, TPoint()));
         },
         "クリップボードのキーフレームの値が正しくありません。"},
        {"HugePivot", false,
         [](ClipboardFixture&) { return Block(KeyBlock(kGood, 9, 1, 0, TPoint(0, (1 << 29) + 1))); },
         "クリップボードのキーフレームの値が正しくありません。"},
        {"ForeignToken", true,
         [](ClipboardFixture& f) {
             // A token one off from this module's marks the block as written by another program.
             return SpriteBlock(clipblock::ModuleToken() + 1, f.Current()->id, f.w().SpriteAtLayer(0)->id);
         },
         "他のプログラムでコピーされたスプライトは貼り付けられません。"},
        {"AnAnimation", true,
         [](ClipboardFixture& f) {
             // The sprite id is the current animation's own id, naming an animation instead of a
             // layer.
             return SpriteBlock(clipblock::ModuleToken(), f.Current()->id, f.Current()->id);
         },
         "アニメーションそのものは貼り付けられません。"},
        {"AReferenceIntoItself", true,
         [](ClipboardFixture& f) {
             // Layer 1 of the other animation shows this one.
             CSpriteAnimation* other = f.document->Animations.At(1);
             // Child 0 of the other animation refers to the current one; pasting it here would put
             // the animation inside itself.
             return SpriteBlock(clipblock::ModuleToken(), other->id, other->ChildAt(0)->id);
         },
         "アニメーションをそれ自身の中に貼り付けることはできません。"},
        {"AGroupHoldingAReferenceIntoItself", true,
         [](ClipboardFixture& f) {
             CSpriteAnimation* other = f.document->Animations.At(1);
             // Child 1 is the group whose child is such a reference, so the check must look inside
             // groups.
             return SpriteBlock(clipblock::ModuleToken(), other->id, other->ChildAt(1)->id);
         },
         "アニメーションをそれ自身の中に貼り付けることはできません。"},
    };
    return cases;
}

class HostileBlock : public ::testing::TestWithParam<Hostile> {};

}  // namespace

// The document is built the same for every case, so each block's ids point at the same sprites.
TEST_P(HostileBlock, IsRefusedWithAMessageAndNothingChanged) {
    const Hostile& h = GetParam();
    ClipboardFixture f;
    CSpriteAnimation* here = f.Current();
    // Layer 0 has keys at its start and at 6, so the paste below at frame 3 falls between keys,
    // where an accepted paste would add a key.
    f.Add(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 4, 4)))->AddKeyFrame(6);
    // Another animation with a reference to this one, and a group holding such a reference.
    ASSERT_TRUE(f.document->AddAnimation("Other"));
    CSpriteAnimation* other = f.Current();
    other->children.push_back(std::make_unique<CSpriteRefAnim>(here, 0, TPoint()));
    auto group = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 4, 4));
    group->children.push_back(std::make_unique<CSpriteRefAnim>(here, 0, TPoint()));
    other->children.push_back(std::move(group));
    // The first animation is made current again so the references in the other one point into the
    // animation being pasted into.
    f.document->Animations.current = here;
    f.w().RedrawScreen();
    if (h.canvas)
        f.FocusCanvas();
    else
        f.FocusTimeLine();
    f.Select(0, 3);

    // The block is put alone under the format the focus picks, so no other format can take over.
    Put(h.canvas ? kSpriteMime : kKeyMime, h.block(f));
    const DocumentLines before = DescribeDocument(*f.document);
    f.w().PasteAction->trigger();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
    EXPECT_TRUE(f.document->UndoList.empty());
    // Exactly one message is shown per refusal, never one per failed check.
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].text, h.message);
}

INSTANTIATE_TEST_SUITE_P(Clipboard, HostileBlock, ::testing::ValuesIn(HostileBlocks()),
                         CaseName<Hostile>);

TEST(Clipboard, KeyFrameValuesAreClampedAndReadAsLittleEndian) {
    // Blend rates outside 0..255 are clamped, not refused; the flip byte and the padding
    // are never read.
    for (auto [rate, expected] : {std::pair{-7, 0}, std::pair{300, 255}, std::pair{128, 128}}) {
        // The negative rate becomes 0xFFFFFFF9; the decoder reads it as signed -7 and clamps it to
        // 0, while 300 becomes 255.
        std::vector<std::uint8_t> raw = KeyBlock(TRect(-5, 6, 7, 8), std::uint32_t(rate), 1, 2.5, TPoint(-1, 2));
        // Filling the padding, byte 40 and the last byte shows the decoder ignores them: flip
        // stays 0 despite the 3 in byte 40.
        raw[21] = raw[22] = raw[23] = 0xAA;
        raw[40] = 3;
        raw[47] = 0x55;
        // The fixed-size block is filled from the 48 bytes and decoded directly, without the
        // window.
        clipblock::KeyFrameBlock block{};
        std::copy(raw.begin(), raw.end(), block.begin());
        AnimationAttribute key;
        ASSERT_TRUE(clipblock::DecodeKeyFrame(block, key));
        EXPECT_EQ(key.blend_rate, expected);
        EXPECT_EQ(key.rect, TRect(-5, 6, 7, 8));
        EXPECT_EQ(key.rot, 2.5);
        EXPECT_EQ(key.pivotX, -1);
        EXPECT_EQ(key.pivotY, 2);
        EXPECT_TRUE(key.visible);
        EXPECT_EQ(key.flip, 0);
    }
}

TEST(Clipboard, TheCanvasFocusEditLeavesCopyAndPasteToTheWindowsActions) {
    ClipboardFixture f;
    for (QKeySequence::StandardKey standard : {QKeySequence::Copy, QKeySequence::Paste}) {
        // The first key combination of each platform's standard sequence, so the test follows the
        // platform's own bindings.
        const QKeyCombination key = QKeySequence(standard)[0];
        QKeyEvent event(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers());
        // Starts as not accepted so that only the widget's own handling could accept it.
        event.setAccepted(false);
        QApplication::sendEvent(f.w().SpriteMoveEdit, &event);
        // An accepted override would keep the shortcut from reaching the action.
        EXPECT_FALSE(event.isAccepted());
    }
}

// A sprite block that is not exactly 12 bytes long is no sprite block: with the canvas
// focused the paste goes on as a key-frame paste, with no message.
TEST(Clipboard, ASpriteBlockOfAnotherLengthFallsThroughToTheKeyFramePaste) {
    // The sprite has only its first key, so the key paste below edits that key instead of making
    // one.
    ClipboardFixture f;
    CSpriteBase* sprite = f.Add(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 4, 4)));
    f.FocusCanvas();
    f.Select(0, 0);
    const QByteArray good = SpriteBlock(clipblock::ModuleToken(), f.Current()->id, sprite->id);
    // Lengths 11 and 13 and a missing sprite block all leave the key block to be used.
    for (const QByteArray& spriteBlock : {good.left(11), good + QByteArray(1, 0), QByteArray()}) {
        SCOPED_TRACE(spriteBlock.size());
        auto* data = new QMimeData;
        if (!spriteBlock.isEmpty())
            data->setData(kSpriteMime, spriteBlock);
        data->setData(kKeyMime, Block(KeyBlock(TRect(1, 2, 30, 40), 77, 1, 0.5, TPoint(1, -1))));
        QGuiApplication::clipboard()->setMimeData(data);
        const DocumentLines before = DescribeDocument(*f.document);
        f.w().PasteAction->trigger();
        // No clone was added: the layer count is still 1.
        EXPECT_EQ(f.Current()->Count(), 1);
        const AnimationSequenceItem* key = sprite->keys.GetKey(0);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->attribute.rect, TRect(1, 2, 30, 40));
        EXPECT_EQ(key->attribute.blend_rate, 77);
        EXPECT_EQ(key->attribute.rot, 0.5);
        EXPECT_EQ(f.document->UndoList.size(), 1u);
        EXPECT_TRUE(f.prompts.messages.empty());
        f.w().UndoActionExecute();
        EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
        f.document->ClearHistory();
    }
}

// The pasted key takes the copied visibility, on a key and on a frame between keys; the
// editors show it.
TEST(Clipboard, KeyFramePasteSetsTheKeysVisibility) {
    // A key at 6 besides the one at frame 0, so frame 3 lies between keys and takes frame 0's
    // visibility.
    ClipboardFixture f;
    CSpriteBase* sprite = f.Add(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 4, 4)));
    sprite->AddKeyFrame(6);
    f.FocusTimeLine();
    struct Case {
        bool copied;
        bool target;  // the key at frame 0, and so frame 3 before a key is made there
        int frame;
    };
    // Each copied value is pasted over the opposite one, on the key at 0 and on frame 3 where a
    // key is created.
    for (const Case& c : {Case{true, false, 0}, Case{false, true, 0}, Case{true, false, 3}, Case{false, true, 3}}) {
        SCOPED_TRACE(std::to_string(c.copied) + std::to_string(c.target) + std::to_string(c.frame));
        // Only the key at 0 is set; frame 3 follows it, which the assertion below checks.
        sprite->SetVisibleKey(0, c.target);
        // Selecting frame 6 first makes the next Select a change of frame, so the editors are
        // shown for c.frame afresh.
        f.Select(0, 6);
        f.Select(0, c.frame);
        ASSERT_EQ(sprite->keys.IsVisibleAt(c.frame), c.target);
        Put(kKeyMime, Block(KeyBlock(TRect(0, 0, 4, 4), 255, c.copied ? 1 : 0, 0, TPoint())));
        f.w().PasteAction->trigger();
        EXPECT_EQ(sprite->keys.IsVisibleAt(c.frame), c.copied);
        // The checkbox must follow the pasted key, not keep the value shown before the paste.
        EXPECT_EQ(f.w().VisibleKey_CheckBox->isChecked(), c.copied);
        f.w().UndoActionExecute();
        // Undo restores the old visibility, and on frame 3 removes the created key, so it follows
        // frame 0 again.
        EXPECT_EQ(sprite->keys.IsVisibleAt(c.frame), c.target);
        EXPECT_EQ(f.w().VisibleKey_CheckBox->isChecked(), c.target);
        f.document->ClearHistory();
    }
}
