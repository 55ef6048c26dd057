// Rotated blits (nearest and bilinear, 64 and 512 pixel sources, turned by 30 degrees)
// beside pixman's affine transforms with the matching filter, and a whole frame of 300
// layers through the image-cell dispatch beside QPainter drawing the same layers, in two
// mixes: "mixed" (every handling type and draw op, random textures) and "fair" (sprite-
// like textures, alpha handling and the draw ops QPainter has a composition mode for).
// Frames are timed as wall time and as whole-process CPU time, so QPainter's worker threads
// count. Throughput is counted in
// source-sized pixels (N x N per blit) for both; pixman composites the quad's bounding
// box with transparent borders, as a client wanting the same picture would ask it to.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compositing/dispatch.h"
#include "compositing/pixel_ops.h"
#include "compositing/rotated/blit_rotated.h"
#include "compositing/samplers.h"
#include "document/sprite_data_module.h"
#include "document/sprite_image_cell.h"
#include "imagelib/image.h"

#ifdef QUILL_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef QUILL_HAVE_QT
#include <QImage>
#include <QPainter>
#include <QTransform>
#endif

namespace {

// The same turn, about 0.5236 radians, is used by both our rotated blit and pixman's transform, so
// the two draw the same picture.
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

// Source and canvas for one rotated blit. A square turned by 30 degrees needs a box of n times
// (cos 30 + sin 30), about 1.366 n, so a side of 1.4 n + 4 holds it: for n = 64 the side is 93.
struct Scene {
    int n, side;
    quill::image32 src, dst;
    TRect destRect;
    explicit Scene(int size) : n(size), side(int(size * 1.4) + 4) {
        src.create(n, n);
        dst.create(side, side);
        // A fixed seed gives Ours and Pixman the same source pixels, since each builds its own
        // Scene.
        std::mt19937 rng(1);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) src.rows[y][x] = rng() | 0x80000000u;
        dst.fill(0xFF204060u);
        // Centres the source-sized destination rectangle: for n = 64, m = 14 and the rectangle
        // runs from 14 to 78.
        const int m = (side - n) / 2;
        destRect = TRect(m, m, m + n, m + n);
    }
};

template <class Sampler>
void Ours(benchmark::State& state) {
    Scene s(int(state.range(0)));
    // The template argument picks nearest or bilinear sampling; the blit call itself is the same
    // for both.
    const Sampler sampler(s.src, s.dst);
    const PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::Alpha> op;
    for (auto _ : state) {
        BlitRotated(s.dst, s.destRect, s.src, TRect(0, 0, s.n, s.n), 0, TPoint(0, 0), kAngle, op, BlitTag(), sampler);
        benchmark::ClobberMemory();
    }
    // Counts n x n source pixels per blit (262144 at 512), whatever the size of the turned
    // footprint.
    state.SetItemsProcessed(state.iterations() * std::int64_t(s.n) * s.n);
}

#ifdef QUILL_HAVE_PIXMAN
void Pixman(benchmark::State& state, pixman_filter_t filter) {
    Scene s(int(state.range(0)));
    // pixman draws straight into the Scene's buffers, with a stride of n * 4 bytes, so `pixels`
    // must hold the rows back to back.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.n, s.n, s.src.pixels, s.n * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.side, s.side, s.dst.pixels, s.side * 4);
    // Destination to source: about the quad's centre, turned back by the angle.
    pixman_transform_t t;
    // The matrix maps a destination point to c(x - cx) + sn(y - cx) + h and -sn(x - cx) + c(y -
    // cx) + h, so the canvas centre lands on the source centre: for n = 64, (46.5, 46.5) maps to
    // (32, 32).
    const double c = std::cos(kAngle), sn = std::sin(kAngle), cx = s.side / 2.0, h = s.n / 2.0;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(sn);
    t.matrix[0][2] = pixman_double_to_fixed(-c * cx - sn * cx + h);
    t.matrix[1][0] = pixman_double_to_fixed(-sn);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    t.matrix[1][2] = pixman_double_to_fixed(sn * cx - c * cx + h);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    // With no repeat, points outside the source read as transparent, so OVER leaves the bounding
    // box's borders as they were.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    for (auto _ : state) {
        // The whole side x side box is composited, yet the count below stays at n x n, the same as
        // ours.
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, s.side, s.side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(s.n) * s.n);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
void PixmanNearest(benchmark::State& state) { Pixman(state, PIXMAN_FILTER_NEAREST); }
void PixmanBilinear(benchmark::State& state) { Pixman(state, PIXMAN_FILTER_BILINEAR); }
// Registered names such as "PixmanNearest/64" are the keys that main looks up for its table.
BENCHMARK(PixmanNearest)->Arg(64)->Arg(512);
BENCHMARK(PixmanBilinear)->Arg(64)->Arg(512);
#endif

void OursNearest(benchmark::State& state) { Ours<NearestSampler>(state); }
void OursBilinear(benchmark::State& state) { Ours<BilinearSampler>(state); }
BENCHMARK(OursNearest)->Arg(64)->Arg(512);
BENCHMARK(OursBilinear)->Arg(64)->Arg(512);

// ---- a whole frame -------------------------------------------------------------------------
// 300 layers over a 1280 x 720 image.
struct Layer {
    // Index into FrameScene::textures.
    int texture;
    TRect dest;
    double angle;
    // 255 for full rate, otherwise 1..254.
    std::uint8_t rate;
    // handling is 0..3 and drawOp 0..13; a filter of 1 means smooth sampling in FrameQPainter.
    int handling, drawOp, filter;
    // Bit 0 flips horizontally and bit 1 vertically, in both renderers.
    std::uint8_t flips;
    // Offset of -4..4 added to the centre of dest, about which the layer turns.
    TPoint pivot;
};

// Alpha of an ellipse filling about half its box, with a rim about two pixels wide.
std::uint32_t EllipseAlpha(int x, int y, int w, int h) {
    // Maps pixel centres onto -1..1 across the box. The edge at radius 0.8 covers about pi * 0.64
    // / 4, or half the box, and the slope of min(w, h) * 64 takes alpha from 0 to 255 in about two
    // pixels (for a short side of 24: 255 / 1536 * 12 is about 2).
    const double dx = (x + 0.5) / w * 2.0 - 1.0, dy = (y + 0.5) / h * 2.0 - 1.0;
    const double a = (0.8 - std::sqrt(dx * dx + dy * dy)) * (w < h ? w : h) * 64.0;
    return a <= 0.0 ? 0u : a >= 255.0 ? 255u : std::uint32_t(a);
}

// Five textures whose heights are three quarters of their widths (24 x 18 up to 256 x 192), and
// 300 layers drawn from the same generator.
struct FrameScene {
    std::vector<quill::image32> textures;
    std::vector<Layer> layers;
    explicit FrameScene(bool fair) {
        std::mt19937 rng(42);
        for (int size : {24, 48, 96, 160, 256}) {
            quill::image32 t;
            t.create(size, size * 3 / 4);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    t.rows[y][x] = fair ? (rng() & 0x00FFFFFFu) | (EllipseAlpha(x, y, t.width, t.height) << 24)
                                        : rng() | ((x + y) % 7 ? 0xFF000000u : 0u);
            textures.push_back(std::move(t));
        }
        // draw ops with a QPainter composition mode of the same name
        static const int fairOps[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        for (int i = 0; i < 300; ++i) {
            Layer l;
            l.texture = int(rng() % textures.size());
            const quill::image32& t = textures[l.texture];
            // One layer in three keeps its size; the others are scaled to 50..199 percent.
            const int scalePct = (rng() % 3 == 0) ? 100 : int(50 + rng() % 150);
            // max(1, ...) keeps every layer at least one pixel wide: 24 x 18 at 50 percent gives
            // 12 x 9.
            const int w = std::max(1, t.width * scalePct / 100), h = std::max(1, t.height * scalePct / 100);
            // x in -60..1339 and y in -40..759, so some layers cross the edges of the 1280 x 720
            // target.
            const int x = int(rng() % 1400) - 60, y = int(rng() % 800) - 40;
            l.dest = TRect(x, y, x + w, y + h);
            // Two layers in five are unturned; the rest take an angle from 0 to 6.282 radians.
            l.angle = (rng() % 5 < 2) ? 0.0 : (double(rng() % 6283) / 1000.0);
            l.rate = (rng() % 2) ? 255 : std::uint8_t(1 + rng() % 254);
            const unsigned pick = rng() % 20;
            // 14, 4, 1 and 1 picks out of 20 give handling 0, 1, 2 and 3.
            l.handling = pick < 14 ? 0 : pick < 18 ? 1 : pick < 19 ? 2 : 3;
            l.drawOp = (rng() % 2) ? 0 : int(rng() % 14);
            if (fair) {
                l.handling = 0;
                // Fair layers keep alpha handling, with op 0 or a mode QPainter shares.
                l.drawOp = (rng() % 2) ? 0 : fairOps[rng() % std::size(fairOps)];
            }
            l.filter = int(rng() % 2);
            l.flips = std::uint8_t(rng() % 4);
            l.pivot = TPoint(int(rng() % 9) - 4, int(rng() % 9) - 4);
            layers.push_back(l);
        }
    }
};

// Both scenes are built once, on the first call and outside any timed loop; FrameOurs and
// FrameQPainter then draw the same layers.
const FrameScene& Frame(bool fair) {
    static const FrameScene mixed(false), fairScene(true);
    return fair ? fairScene : mixed;
}

// The same layers as a real animation of the document, drawn by RenderCurrent.
void FrameOurs(benchmark::State& state, bool fair) {
    const FrameScene& scene = Frame(fair);
    TSpriteDataModule doc;
    for (const quill::image32& t : scene.textures) {
        auto cell = std::make_unique<CImageCell>();
        // Each texture is copied row by row into a fresh image that the cell's CImage is given.
        auto* copy = new quill::image32;
        copy->create(t.width, t.height);
        for (int y = 0; y < t.height; ++y)
            std::copy(t.rows[y], t.rows[y] + t.width, copy->rows[y]);
        cell->image = std::make_unique<quill::CImage>(copy);
        // One cell covering the whole texture.
        cell->cells.AddCell(0, 0, 0, t.width, t.height);
        doc.Textures.textures.push_back(std::move(cell));
    }
    for (const Layer& l : scene.layers) {
        // Every key below is given at 0, the same first argument passed to RenderCurrent.
        auto layer = std::make_unique<CSpriteImageCell>(0, l.dest, doc.Textures.textures[std::size_t(l.texture)].get(), 0);
        layer->SetAlphaKey(0, l.rate);
        layer->SetAngleKey(0, l.angle);
        layer->SetPivotKey(0, l.pivot);
        layer->SetHFlipKey(0, (l.flips & 1) != 0);
        layer->SetVFlipKey(0, (l.flips & 2) != 0);
        layer->handling_type = l.handling;
        layer->draw_op = l.drawOp;
        layer->interpolation_filter = l.filter;
        // AddSpriteToCurrent takes a pointer to the base type.
        std::unique_ptr<CSpriteBase> sprite = std::move(layer);
        doc.AddSpriteToCurrent(sprite);
    }
    quill::image32 target;
    target.create(1280, 720);
    for (auto _ : state) {
        // Clearing to opaque white inside the loop gives every frame the same start; FrameQPainter
        // pays the same fill.
        target.fill(0xFFFFFFFFu);
        doc.RenderCurrent(target, TPoint(0, 0), 1, 0);
        benchmark::ClobberMemory();
    }
    // One item per frame; main reads the times, not this rate.
    state.SetItemsProcessed(state.iterations());
}


#ifdef QUILL_HAVE_QT
void FrameQPainter(benchmark::State& state, bool fair) {
    const FrameScene& scene = Frame(fair);
    std::vector<QImage> images;
    // The QImage wraps the texture's buffer, and convertToFormat then makes a premultiplied copy
    // that owns its pixels.
    for (const quill::image32& t : scene.textures)
        images.emplace_back(reinterpret_cast<const uchar*>(t.pixels), t.width, t.height, t.width * 4,
                            QImage::Format_ARGB32);
    // Premultiplied images are what QPainter draws fastest.
    for (QImage& img : images) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Indexed by Layer::drawOp; entries 2 and 12 are both Difference.
    static const QPainter::CompositionMode modes[14] = {
        QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Plus,
        QPainter::CompositionMode_Difference, QPainter::CompositionMode_Multiply,
        QPainter::CompositionMode_Screen,     QPainter::CompositionMode_Overlay,
        QPainter::CompositionMode_HardLight,  QPainter::CompositionMode_SoftLight,
        QPainter::CompositionMode_ColorDodge, QPainter::CompositionMode_ColorBurn,
        QPainter::CompositionMode_Lighten,    QPainter::CompositionMode_Darken,
        QPainter::CompositionMode_Difference, QPainter::CompositionMode_Exclusion};
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(0xFFFFFFFFu);
        // A painter is opened per frame and ended at p.end(), so the frame's drawing finishes
        // inside the timed iteration.
        QPainter p(&target);
        for (const Layer& l : scene.layers) {
            const QImage& img = images[std::size_t(l.texture)];
            QTransform tr;
            // For dest (100, 50)-(148, 86) and pivot (2, -1) the centre is (126, 67). The steps
            // below move it to the origin, mirror, rotate and move it back.
            const double cx = (l.dest.Left + l.dest.Right) * 0.5 + l.pivot.X;
            const double cy = (l.dest.Top + l.dest.Bottom) * 0.5 + l.pivot.Y;
            tr.translate(cx, cy);
            tr.rotateRadians(l.angle);
            tr.scale((l.flips & 1) ? -1 : 1, (l.flips & 2) ? -1 : 1);
            tr.translate(-cx, -cy);
            p.setTransform(tr);
            p.setRenderHint(QPainter::SmoothPixmapTransform, l.filter != 0);
            p.setOpacity(l.rate / 255.0);
            // Handling 2 draws as DestinationIn and 3 as SourceOver; handling 0 and 1 use the
            // layer's draw op.
            p.setCompositionMode(l.handling == 2 ? QPainter::CompositionMode_DestinationIn
                                 : l.handling == 3 ? QPainter::CompositionMode_SourceOver
                                                   : modes[l.drawOp]);
            // The whole texture is scaled into dest, as the cell covering the whole texture is in
            // FrameOurs.
            p.drawImage(QRectF(l.dest.Left, l.dest.Top, double(l.dest.Width()), double(l.dest.Height())), img,
                        QRectF(0, 0, img.width(), img.height()));
        }
        p.end();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
#endif

// Both timings in one run: wall time, and the CPU time of the whole process.
const bool kFramesRegistered = [] {
    // Runs at static initialisation, before main. Process CPU time counts every thread, and
    // UseRealTime sets the iteration count by wall time.
    for (bool fair : {false, true}) {
        const std::string mix = fair ? "fair" : "mixed";
        benchmark::RegisterBenchmark(("FrameOurs/" + mix).c_str(), FrameOurs, fair)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
#ifdef QUILL_HAVE_QT
        benchmark::RegisterBenchmark(("FrameQPainter/" + mix).c_str(), FrameQPainter, fair)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
#endif
    }
    return true;
}();

// Keeps every run's pixel rate so that the pairs can be set side by side at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Prints first, then keeps the figures for the closing tables.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Aggregates are skipped; with repetitions, each later run of a name overwrites the
            // earlier one.
            if (r.run_type != Run::RT_Iteration)
                continue;
            auto it = r.counters.find("items_per_second");
            std::string name = r.benchmark_name();
            // Removes "/real_time" and then "/process_time", so
            // "FrameOurs/mixed/process_time/real_time" becomes "FrameOurs/mixed"; the reverse
            // order would leave a suffix behind.
            for (const std::string suffix : {"/real_time", "/process_time"})
                if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    name.resize(name.size() - suffix.size());
            // items_per_second divided by 1e6 gives millions of source pixels per second for the
            // blits.
            if (it != r.counters.end()) rates[name] = it->second.value / 1e6;
            // Kept in each benchmark's unit: milliseconds for frames.
            wall[name] = r.GetAdjustedRealTime();
            cpu[name] = r.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> rates, wall, cpu;
};

}  // namespace

// The benchmarks are already registered by BENCHMARK and kFramesRegistered.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-22s %12s %12s %8s\n", "rotated 30 deg", "ours Mpix/s", "pixman", "ratio");
    for (const char* filter : {"Nearest", "Bilinear"})
        for (const char* size : {"64", "512"}) {
            const std::string ours = std::string("Ours") + filter + "/" + size;
            const std::string peer = std::string("Pixman") + filter + "/" + size;
            // A missing entry, for example a filtered or unbuilt pixman case, reads as 0, and its
            // ratio prints as 0.
            const double a = reporter.rates.count(ours) ? reporter.rates[ours] : 0.0;
            const double b = reporter.rates.count(peer) ? reporter.rates[peer] : 0.0;
            std::printf("%-22s %12.1f %12.1f %8.2f\n", (std::string(filter) + " " + size + "x" + size).c_str(), a, b,
                        b > 0 ? a / b : 0.0);
        }
    std::printf("\n%-28s %10s %10s %10s %10s %8s %8s\n", "frame 1280x720, 300 layers", "ours wall", "ours CPU",
                "Qt wall", "Qt CPU", "x wall", "x CPU");
    for (const char* mix : {"mixed", "fair"}) {
        const std::string o = std::string("FrameOurs/") + mix, q = std::string("FrameQPainter/") + mix;
        // A mix is listed only when our frame ran.
        if (!reporter.wall.count(o))
            continue;
        const double ow = reporter.wall[o], oc = reporter.cpu[o];
        const double qw = reporter.wall.count(q) ? reporter.wall[q] : 0.0, qc = reporter.cpu.count(q) ? reporter.cpu[q] : 0.0;
        // Ratios are Qt time over ours: 10 ms against 4 ms prints 2.50, and anything above 1 means
        // ours took less time.
        std::printf("%-28s %8.2fms %8.2fms %8.2fms %8.2fms %8.2f %8.2f\n", mix, ow, oc, qw, qc, ow > 0 ? qw / ow : 0.0,
                    oc > 0 ? qc / oc : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
