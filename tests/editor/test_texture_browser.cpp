// The texture-cell browser and the drops: numbered cells, selection and scrolling past
// the initial row count, sprites made from cells, the shape and animations with their undo
// step, the drag preview on the overlay, and textures added from the dialog and the desktop.
#include "canvas_tools_support.h"

#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <filesystem>
#include <fstream>

#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "editor/canvas_drops.h"
#include "editor/canvas_viewer.h"
#include "editor/drag_objects.h"
#include "editor/draw_grid.h"
#include "editor/texture_browser.h"
#include "imagelib/image_file.h"

using edtest::CanvasFixture;
using edtest::RectText;

using edtest::WritePng;

namespace {

// Writes the bytes as given, in binary mode, and returns the path. The temporary stream is closed
// at the end of the statement, so the file is complete when the path is used. This makes files
// whose name promises an image their content does not hold.
std::string WriteText(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Reads pixel x of row y as one 32-bit word, so it only makes sense for 4-byte-per-pixel images
// such as the Format_RGB32 ones below.
std::uint32_t At(const QImage& image, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

// Returns paths in the order the textures were added, so tests can check both which files loaded
// and that repeats were skipped.
std::vector<std::string> TexturePaths(TSpriteDataModule& doc) {
    std::vector<std::string> out;
    for (const auto& t : doc.Textures.textures)
        out.push_back(t->path);
    return out;
}

// The grid position of a cell's centre, in viewport pixels.
QPoint CellCentre(TAnimationForm& w, int col, int row) {
    // CellRect is empty for a cell scrolled out of view, which the browser test below relies on.
    const QRect r = w.MediaDrawGrid->CellRect(col, row);
    return r.center();
}

}  // namespace

TEST(CanvasDrops, CellShapeAndAnimationDropsMakeOneUndoStepEach) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    // A 40 x 30 opaque texture becomes cell 0, and grid 8 turns on snapping for the first drop.
    const std::string tex = WritePng(f.config.Dir(), "tex.png", 40, 30, [](int, int) { return 0xFF3366CCu; });
    w.AddTextureFile(tex);
    w.SetGridSize(8);

    // A 40 x 30 cell dropped at (13, 21): both x corrections +3 (the right's taken), y's +3
    // and -3 tie and the bottom's -3 is taken.
    const DocumentLines empty = DescribeDocument(*f.document);
    CMediaDragObject cell(0);
    EXPECT_TRUE(w.ScreenImageDragOver(&cell, 0, 0));
    QPoint at = f.Pixel(TPoint(13, 21));
    w.ScreenImageDragDrop(&cell, at.x(), at.y());
    ASSERT_EQ(f.Animation().Count(), 1);
    auto* sprite = dynamic_cast<CSpriteImageCell*>(f.Animation().ChildAt(0));
    ASSERT_NE(sprite, nullptr);
    TRect r;
    sprite->GetRectAt(r, 0);
    // The 40 x 30 size is kept, so the snapped top-left (16, 18) gives right 56 and bottom 48.
    EXPECT_EQ(RectText(r), RectText(TRect(16, 18, 56, 48)));
    // The sprite takes the file's name without its extension.
    EXPECT_EQ(sprite->GetName(), "tex");
    EXPECT_EQ(sprite->GetAlphaAt(0), 255);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 0);
    // Each drop adds exactly one undo step.
    ASSERT_EQ(f.document->UndoList.size(), 1u);
    const DocumentLines withCell = DescribeDocument(*f.document);
    w.UndoAction->trigger();
    EXPECT_TRUE(SameDocument(empty, DescribeDocument(*f.document)));
    w.RedoAction->trigger();
    EXPECT_TRUE(SameDocument(withCell, DescribeDocument(*f.document)));

    // The polygon: 32 x 32, opaque white corners, on top, at the current frame.
    w.SetGridSize(1);
    w.SetFrame(3);
    CShapeSpriteDragObject shape(0);
    EXPECT_TRUE(w.ScreenImageDragOver(&shape, 0, 0));
    // With grid 1, the drop point (0, 0) stays where it is.
    at = f.Pixel(TPoint(0, 0));
    w.ScreenImageDragDrop(&shape, at.x(), at.y());
    ASSERT_EQ(f.Animation().Count(), 2);
    auto* polygon = dynamic_cast<CSpriteColoredPolygon*>(f.Animation().ChildAt(1));
    ASSERT_NE(polygon, nullptr);
    polygon->GetRectAt(r, 3);
    EXPECT_EQ(RectText(r), RectText(TRect(0, 0, 32, 32)));
    // The key lands on frame 3, the current frame, not on frame 0.
    EXPECT_TRUE(polygon->keys.HasKey(3));
    EXPECT_EQ(polygon->colors, PolygonColors(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));
    // The new sprite is the second child, and the time line moves to its layer, 1.
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 1);
    ASSERT_EQ(f.document->UndoList.size(), 2u);
    // Undo removes only the polygon, going back to the state with the cell.
    w.UndoAction->trigger();
    EXPECT_TRUE(SameDocument(withCell, DescribeDocument(*f.document)));

    // Refused or empty drops: an animation outside scene mode, a cell past the end, another
    // shape number, nothing at all.
    const std::size_t undo = f.document->UndoList.size();
    const DocumentLines before = DescribeDocument(*f.document);
    CAnimationSpriteDragObject animation(0);
    // Outside scene mode an animation drag is refused, and so is a null object.
    EXPECT_FALSE(w.ScreenImageDragOver(&animation, 0, 0));
    EXPECT_FALSE(w.ScreenImageDragOver(nullptr, 0, 0));
    w.ScreenImageDragDrop(&animation, at.x(), at.y());
    // Cell 1 does not exist while only one texture is loaded.
    CMediaDragObject past(1);
    w.ScreenImageDragDrop(&past, at.x(), at.y());
    CShapeSpriteDragObject other(1);
    w.ScreenImageDragDrop(&other, at.x(), at.y());
    w.PlaceCellSprite(0, 0, -1);
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
    // Neither the document nor the undo list changed.
    EXPECT_EQ(f.document->UndoList.size(), undo);

    // Without a current animation nothing is made.
    f.document->ClearAnimations();
    w.ScreenImageDragDrop(&cell, at.x(), at.y());
    w.ScreenImageDragDrop(&shape, at.x(), at.y());
    // No current animation was available to hold a sprite, so no drop recreated one and the count
    // stays 0.
    EXPECT_EQ(f.document->Animations.Count(), 0);
}

TEST(CanvasDrops, AnAnimationDroppedInSceneModeBecomesAReference) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    // The first animation is kept to check the reference's target. AddAnimation makes the new one
    // current, and that is the one set to scene mode.
    CSpriteAnimation* first = f.document->Animations.Current();
    ASSERT_TRUE(f.document->AddAnimation("Scene"));
    f.document->Animations.Current()->scene = true;
    // Sync makes the form take up the scene flag, after which an animation drag is accepted.
    w.SyncCurrentAnimation();
    w.CanvasViewer().SetOrigin(TPoint(100, 100));
    w.SetGridSize(4);
    w.SetFrame(2);
    CAnimationSpriteDragObject object(0);
    ASSERT_TRUE(w.ScreenImageDragOver(&object, 0, 0));
    const DocumentLines before = DescribeDocument(*f.document);
    // On the grid of 4 the point (-7, 6) becomes (-4, 4), moved towards zero on both axes.
    const QPoint at = f.Pixel(TPoint(-7, 6));
    w.ScreenImageDragDrop(&object, at.x(), at.y());
    ASSERT_EQ(f.Animation().Count(), 1);
    auto* ref = dynamic_cast<CSpriteRefAnim*>(f.Animation().ChildAt(0));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetTarget(), first);
    EXPECT_EQ(ref->offset, TPoint(-4, 4));
    // The reference records the frame that was current at the drop, 2.
    EXPECT_EQ(ref->offset_frame, 2);
    w.UndoAction->trigger();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
    // A scene is never a target.
    CAnimationSpriteDragObject self(1);
    // Value 1 is the current scene animation itself, so nothing is placed.
    w.ScreenImageDragDrop(&self, at.x(), at.y());
    EXPECT_EQ(f.Animation().Count(), 0);
}

TEST(CanvasDrops, CellDragShowsItsPreviewOnTheOverlayAtTheZoom) {
    CanvasFixture f(1, TPoint(20, 10));  // zoom 2
    TAnimationForm& w = f.w();
    // A 3 x 2 texture at half alpha, whose red grows by 0x50 per column and blue by 0x60 per row,
    // so every texel has its own colour.
    const std::string tex = WritePng(f.config.Dir(), "quad.png", 3, 2, [](int x, int y) {
        return 0x80000000u | std::uint32_t(x * 0x50 + 0x10) << 16 | std::uint32_t(y * 0x60 + 0x20);
    });
    w.AddTextureFile(tex);
    const QPoint cell = CellCentre(w, 0, 0);
    // The press selects cell 0, and the drag started from it carries that value.
    ASSERT_TRUE(w.MediaDrawGridMouseDown(Qt::LeftButton, cell.x(), cell.y()));
    std::unique_ptr<CMediaDragObject> object = w.TextureBrowser().MediaDrawGridStartDrag();
    ASSERT_EQ(object->Value, 0);
    w.RedrawScreen();
    // A copy of the bitmap taken before the drag, used to prove the preview is drawn only into the
    // composed image.
    const QImage canvas = w.CanvasViewer().ScreenBitmap().copy();

    const QPoint at = f.Pixel(TPoint(5, 6));
    // One pixel right of and below the point still maps to scene (5, 6), since each scene unit
    // spans two pixels at zoom 2.
    ASSERT_TRUE(w.ScreenImageDragOver(object.get(), at.x() + 1, at.y() + 1));
    const QImage shown = w.CanvasViewer().ComposedCanvas();
    EXPECT_TRUE(canvas == w.CanvasViewer().ScreenBitmap());
    // Each texel covers 2 x 2 pixels from ((5, 6) + o) * 2, its alpha dropped; the frame
    // around it is a focus rectangle.
    const int left = 50, top = 32;
    for (int y = 1; y < 3; ++y)  // inside the focus rectangle's dots
        for (int x = 1; x < 5; ++x) {
            // Preview pixel (x, y) shows texel (x / 2, y / 2) at full alpha. For example, x = 3, y
            // = 2 gives texel (1, 1): red 0x60, blue 0x80.
            const std::uint32_t texel = 0xFF000000u | std::uint32_t((x / 2) * 0x50 + 0x10) << 16 |
                                        std::uint32_t((y / 2) * 0x60 + 0x20);
            EXPECT_EQ(At(shown, left + x, top + y), texel) << x << "," << y;
        }
    // The corner dot is texel (0, 0)'s colour with its RGB bits inverted.
    EXPECT_EQ(At(shown, left, top), 0xFF000000u | (0x100020u ^ 0xFFFFFFu));  // a dot of the frame
    // Just past the 6 x 4 pixel preview, the canvas reads white.
    EXPECT_EQ(At(shown, left + 6, top + 4), 0xFFFFFFFFu);
    // Leaving the canvas hides the preview; the drop places the cell and the end of the
    // drag frees the preview.
    ASSERT_TRUE(w.ScreenImageDragOver(object.get(), 0, 0, true));
    // With the preview hidden, a pixel that showed a texel reads white again.
    EXPECT_EQ(At(w.CanvasViewer().ComposedCanvas(), left + 2, top + 2), 0xFFFFFFFFu);
    // Entering again before the drop brings the preview back at the same point.
    w.ScreenImageDragOver(object.get(), at.x(), at.y());
    w.ScreenImageDragDrop(object.get(), at.x(), at.y());
    w.MediaDrawGridEndDrag();
    w.ClearDragPreview();
    EXPECT_FALSE(w.CanvasDrops().HasDragPreview());
    ASSERT_EQ(f.Animation().Count(), 1);
    TRect r;
    f.Animation().ChildAt(0)->GetRectAt(r, 0);
    // The placed sprite keeps the texture's 3 x 2 size at scene point (5, 6).
    EXPECT_EQ(RectText(r), RectText(TRect(5, 6, 8, 8)));
}

TEST(CanvasDrops, DoubleClicksPlaceTheSelectedCell) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    // Cell 0 is 4 x 4 and cell 1 is 6 x 2; cell 2 stays empty.
    w.AddTextureFile(WritePng(f.config.Dir(), "a.png", 4, 4, [](int, int) { return 0xFF0000FFu; }));
    w.AddTextureFile(WritePng(f.config.Dir(), "b.png", 6, 2, [](int, int) { return 0xFF00FF00u; }));
    const QPoint second = CellCentre(w, 1, 0);
    // No current sprite: at the scene origin.
    w.MediaDrawGridDblClick(second.x(), second.y());
    ASSERT_EQ(f.Animation().Count(), 1);
    TRect r;
    f.Animation().ChildAt(0)->GetRectAt(r, 0);
    EXPECT_EQ(RectText(r), RectText(TRect(0, 0, 6, 2)));
    // With one: at its top-left corner.
    f.Animation().ChildAt(0)->SetRectKey(0, TRect(7, 9, 13, 11));
    const QPoint first = CellCentre(w, 0, 0);
    w.MediaDrawGridDblClick(first.x(), first.y());
    ASSERT_EQ(f.Animation().Count(), 2);
    f.Animation().ChildAt(1)->GetRectAt(r, 0);
    // The top-left (7, 9) plus cell 0's 4 x 4 gives (11, 13).
    EXPECT_EQ(RectText(r), RectText(TRect(7, 9, 11, 13)));
    // An empty cell places nothing.
    const QPoint empty = CellCentre(w, 2, 0);
    w.MediaDrawGridDblClick(empty.x(), empty.y());
    EXPECT_EQ(f.Animation().Count(), 2);
    // The canvas places the selected cell at the point under the pointer.
    w.SelectMediaCell(1, 0);
    const QPoint at = f.Pixel(TPoint(-20, 30));
    w.LinePaintBoxDblClick(at.x(), at.y());
    ASSERT_EQ(f.Animation().Count(), 3);
    f.Animation().ChildAt(2)->GetRectAt(r, 0);
    EXPECT_EQ(RectText(r), RectText(TRect(-20, 30, -14, 32)));
    // Three placements give three undo steps; the empty cell added none.
    EXPECT_EQ(f.document->UndoList.size(), 3u);
    // With the empty cell selected, a canvas double-click places nothing.
    w.SelectMediaCell(2, 0);
    w.LinePaintBoxDblClick(at.x(), at.y());
    EXPECT_EQ(f.Animation().Count(), 3);
}

TEST(TextureBrowser, AddImageActionLoadsRefusesDuplicatesAndNamesUnreadableFiles) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    const std::string good = WritePng(f.config.Dir(), "good.png", 2, 3, [](int, int) { return 0xFF112233u; });
    const std::string bad = WriteText(f.config.Dir(), "bad.png", "not a picture");
    const std::string jpeg = std::string(QUILL_TEST_DATA) + "/images/jpeg_baseline.jpg";
    const std::string copyJpeg = f.config.Dir() + "/photo.jpeg";
    std::filesystem::copy_file(jpeg, copyJpeg);

    // The prompt hands out one name per trigger: good, good again, an unreadable file, a .jpeg
    // copy, and an empty name that adds nothing.
    f.prompts.files = {good, good, bad, copyJpeg, ""};
    for (int i = 0; i < 5; ++i)
        w.AddImageFileOpen->trigger();
    // Only the first good load and the JPEG remain.
    EXPECT_EQ(TexturePaths(*f.document), (std::vector<std::string>{good, copyJpeg}));
    ASSERT_EQ(f.prompts.messages.size(), 2u);
    EXPECT_EQ(f.prompts.messages[0].text, good + "は既に読み込まれています。");
    EXPECT_EQ(f.prompts.messages[0].caption, "重複読込み");
    // The failure message starts with the bad path and ": ", followed by a reason, hence the
    // length check below.
    EXPECT_EQ(f.prompts.messages[1].text.rfind(bad + ": ", 0), 0u) << f.prompts.messages[1].text;
    EXPECT_GT(f.prompts.messages[1].text.size(), bad.size() + 2);
    // Adding textures leaves the undo list empty.
    EXPECT_TRUE(f.document->UndoList.empty());
}

TEST(TextureBrowser, DesktopDropsLoadEachFileAndReportTheFailuresTogether) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    const std::string dir = f.config.Dir();
    std::filesystem::create_directories(dir + "/other");
    const std::string a = WritePng(dir, "a.png", 2, 2, [](int, int) { return 0xFF0000FFu; });
    const std::string sameName = WritePng(dir + "/other", "a.png", 3, 3, [](int, int) { return 0xFF00FF00u; });
    const std::string upper = dir + "/UPPER.JPG";
    std::filesystem::copy_file(std::string(QUILL_TEST_DATA) + "/images/jpeg_baseline.jpg", upper);
    const std::string broken = WriteText(dir, "broken.png", "garbage");
    const std::string truncated = WriteText(dir, "short.bmp", "BM");
    const std::string notes = WriteText(dir, "notes.txt", "text");
    const std::string missing = dir + "/gone.png";

    // A good file, a broken PNG, a file of the same name in another folder, a text file, an
    // upper-case JPG, a repeat, a missing path and a two-byte BMP, all in one drop.
    w.WMDropFiles({a, broken, sameName, notes, upper, a, missing, truncated});
    // Textures are told apart by full path, so the same name in another folder loads, and the
    // extension test ignores case.
    EXPECT_EQ(TexturePaths(*f.document), (std::vector<std::string>{a, sameName, upper}));
    // All failures come in one error message, each on its own line as a newline, the path and ":
    // ".
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_TRUE(f.prompts.messages[0].error);  // shown with the error icon
    const std::string& text = f.prompts.messages[0].text;
    for (const std::string& failed : {broken, missing, truncated})
        EXPECT_NE(text.find("\n" + failed + ": "), std::string::npos) << text;
    // The text file is skipped without mention, and the repeat of a is not reported as a failure.
    EXPECT_EQ(text.find(notes), std::string::npos);
    EXPECT_EQ(text.find("\n" + a + ":"), std::string::npos);

    // Good files only: no message; the same file again is one texture.
    w.WMDropFiles({a, sameName});
    EXPECT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.document->Textures.Count(), 3);
    // Only the extension of the last path component counts, regardless of case, and GIF is not
    // accepted.
    EXPECT_TRUE(TTextureBrowser::IsImageFileName("/x/y.JPeG"));
    EXPECT_FALSE(TTextureBrowser::IsImageFileName("/x.png/y"));
    EXPECT_FALSE(TTextureBrowser::IsImageFileName("/x/y.gif"));
}

TEST(TextureBrowser, NumbersSelectsAndScrollsPastTheInitialRowCount) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    const std::string one = WritePng(f.config.Dir(), "one.png", 1, 1, [](int, int) { return 0xFF808080u; });
    // More cells than the initial 300 / 7 + 1 rows hold: the rows grow with the cells.
    for (int i = 0; i < 310; ++i)
        f.document->Textures.AddTexture(one);
    // The notification makes the browser recount its rows for the 310 cells.
    f.document->NotifyObservers();
    const int cols = w.MediaDrawGrid->ColCount();
    ASSERT_EQ(cols, 7);
    // 310 / 7 + 1 = 45 rows.
    EXPECT_EQ(w.MediaDrawGrid->RowCount(), 45);

    // The last cell: selected from the canvas's browsing, scrolled into view.
    EXPECT_TRUE(w.MediaDrawGrid->CellRect(1, 44).isEmpty());
    w.SelectMediaCell(1, 44);
    EXPECT_EQ(w.TextureBrowser().SelectedCellNumber(), 309);
    // Selecting it scrolls the grid down, and its rect becomes a full 68-pixel row.
    EXPECT_GT(w.MediaDrawGrid->verticalScrollBar()->value(), 0);
    const QRect cell = w.MediaDrawGrid->CellRect(1, 44);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_EQ(cell.height(), 68);
    std::string title, size;
    // CellTexts gives "number: name" and "w:W h:H"; past the last texture, the name and size are
    // empty.
    TTextureBrowser::CellTexts(309, title, size);
    EXPECT_EQ(title, "309: one");
    EXPECT_EQ(size, "w:1 h:1");
    TTextureBrowser::CellTexts(310, title, size);
    EXPECT_EQ(title, "310: ");
    EXPECT_EQ(size, "");

    // A press on a cell selects it and names its texture; on an empty cell "Empty".
    EXPECT_TRUE(w.MediaDrawGridMouseDown(Qt::LeftButton, cell.center().x(), cell.center().y()));
    // The label shows the path and size of the pressed cell's texture.
    EXPECT_EQ(w.MediaInfo_Label->text().toStdString(), one + " w : 1 h : 1");
    // Cell (3, 44) is number 311, beyond the 310 textures but on the same visible row.
    const QRect empty = w.MediaDrawGrid->CellRect(3, 44);
    ASSERT_FALSE(empty.isEmpty());
    // The press reports false and the label reads "Empty", yet the selection still moves to that
    // cell.
    EXPECT_FALSE(w.MediaDrawGridMouseDown(Qt::LeftButton, empty.center().x(), empty.center().y()));
    EXPECT_EQ(w.MediaInfo_Label->text().toStdString(), "Empty");
    EXPECT_EQ(w.TextureBrowser().SelectedCell(), TPoint(3, 44));
    // Back to the top row.
    w.SelectMediaCell(-1, 0);
    EXPECT_EQ(w.TextureBrowser().SelectedCell(), TPoint(3, 0));
    EXPECT_EQ(w.MediaDrawGrid->verticalScrollBar()->value(), 0);
}

TEST(TextureBrowser, CellPaintingStretchesThePictureAboveTheFooter) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    // The fourth colour has alpha 0, to show that painting drops alpha.
    const std::uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00FFFF00u};
    w.AddTextureFile(WritePng(f.config.Dir(), "four.png", 2, 2,
                              [&](int x, int y) { return colours[y * 2 + x]; }));
    // One cell: a 48 x 48 picture above a footer in rows 48 to 67.
    QImage image(48, 68, QImage::Format_RGB32);
    const QPalette& palette = w.MediaDrawGrid->palette();
    for (bool selected : {false, true}) {
        // Cell 0 is selected on the second pass and cell 1 on the first.
        w.SelectMediaCell(selected ? 0 : 1, 0);
        // Filling with 0 first keeps pixels left from a previous pass from passing the checks.
        image.fill(0);
        {
            // Ending the scope ends the painter before the pixels are read.
            QPainter painter(&image);
            w.MediaDrawGridDrawCell(painter, 0, 0, QRect(0, 0, 48, 68));
        }
        // Each texel covers a 24 x 24 quarter of the 48 x 48 picture; alpha is dropped.
        EXPECT_EQ(At(image, 10, 10), 0xFFFF0000u);
        EXPECT_EQ(At(image, 37, 10), 0xFF00FF00u);
        EXPECT_EQ(At(image, 10, 37), 0xFF0000FFu);
        EXPECT_EQ(At(image, 37, 37), 0xFFFFFF00u);
        // The footer is dark for the selected cell and button-coloured otherwise; (0, 67) and (47,
        // 48) are its opposite corners.
        const QColor footer = selected ? palette.dark().color() : palette.button().color();
        EXPECT_EQ(At(image, 0, 67), footer.rgb() | 0xFF000000u);
        EXPECT_EQ(At(image, 47, 48), footer.rgb() | 0xFF000000u);
        // An empty cell shows its fill above the footer.
        image.fill(0);
        {
            QPainter painter(&image);
            w.MediaDrawGridDrawCell(painter, 1, 0, QRect(0, 0, 48, 68));
        }
        // The empty cell 1 fills with highlight on the first pass, where it is selected, and with
        // base on the second, where it is not.
        const QColor fill = selected ? palette.base().color() : palette.highlight().color();
        EXPECT_EQ(At(image, 20, 20), fill.rgb() | 0xFF000000u);
    }
}

TEST(DragObjects, TravelAsTheirClassNameAndValue) {
    // A negative value shows that the sign survives the round trip.
    const CMediaDragObject media(42);
    const CShapeSpriteDragObject shape(0);
    const CAnimationSpriteDragObject animation(-3);
    for (const CDragObject* object : std::initializer_list<const CDragObject*>{&media, &shape, &animation}) {
        std::unique_ptr<QMimeData> data(EncodeDragObject(*object));
        std::unique_ptr<CDragObject> back = DecodeDragObject(data.get());
        // Each object decodes to the same class name and value.
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->ClassName(), object->ClassName());
        EXPECT_EQ(back->Value, object->Value);
    }
    // Payloads are refused when empty, missing a number, ending in a space or extra text, naming
    // an unknown class, holding an over-long number, or lacking a class name.
    for (const char* bad : {"", "CMediaDragObject", "CMediaDragObject ", "CMediaDragObject 1x", "TForm 3",
                            "CMediaDragObject 99999999999", " 4"}) {
        QMimeData data;
        data.setData(QString::fromLatin1(kDragObjectMimeType), QByteArray(bad));
        EXPECT_EQ(DecodeDragObject(&data), nullptr) << bad;
    }
    // The same words as plain text are refused, because only the drag-object MIME type is read.
    QMimeData text;
    text.setText(QStringLiteral("CMediaDragObject 1"));
    EXPECT_EQ(DecodeDragObject(&text), nullptr);
    // A null MIME pointer decodes to null.
    EXPECT_EQ(DecodeDragObject(nullptr), nullptr);
}
