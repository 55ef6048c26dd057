// The rotated-quad set-up and the one scan conversion that every rotated blit and the
// rotated gradient fill share, so that all of them cover exactly the same pixels.
//
// Geometry keeps every named value as a double but evaluates each expression in long
// double (64-bit significand), rounding once when the value is stored. Everything that
// becomes an integer is clamped in floating point first: huge rectangles, zoom and
// degenerate quads can never produce an out-of-range conversion or a write outside the
// destination.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "compositing/quad.h"
#include "platform/narrowing.h"
#include "platform/types.h"

namespace quadscan {

inline double Round(long double v) { return static_cast<double>(v); }

}  // namespace quadscan

// Turns the rectangle's corners (on pixel edges) about its centre plus the pivot and adds
// them to the quad in the order top-left, top-right, bottom-right, bottom-left with the
// given (u, v) of each. False, with the quad left empty, for an angle or a corner that is
// not finite: such a quad is never drawn.
inline bool BuildRotatedQuad(const TRect& rect, const TPoint& pivot, double angle, const double (&u)[4],
                             const double (&v)[4], TexturedQuad& quad) {
    if (!std::isfinite(angle))
        return false;
    DoublePoint corner[4] = {
        {double(rect.Left) - 0.5, double(rect.Top) - 0.5},
        {double(rect.Right) - 0.5, double(rect.Top) - 0.5},
        {double(rect.Right) - 0.5, double(rect.Bottom) - 0.5},
        {double(rect.Left) - 0.5, double(rect.Bottom) - 0.5},
    };
    if (angle != 0.0) {
        using quadscan::Round;
        // 64-bit sums: sides near the 32-bit limits must not overflow here.
        const double halfX = double(std::int64_t(rect.Left) + rect.Right) * 0.5;
        const double halfY = double(std::int64_t(rect.Top) + rect.Bottom) * 0.5;
        const DoublePoint centre(Round((long double)halfX + pivot.X), Round((long double)halfY + pivot.Y));
        const double s = Round(std::sin((long double)angle));
        const double c = Round(std::cos((long double)angle));
        for (DoublePoint& p : corner) {
            const double dx = Round((long double)p.x - centre.x);
            const double dy = Round((long double)p.y - centre.y);
            p.x = Round((long double)dx * c - (long double)dy * s + centre.x);
            p.y = Round((long double)dx * s + (long double)dy * c + centre.y);
        }
    }
    for (const DoublePoint& p : corner)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    for (int i = 0; i < 4; ++i)
        quad.AddVertex(corner[i].x, corner[i].y, u[i], v[i]);
    return true;
}

// Scan-converts a convex quad into a W x H destination. For each row with a span it calls
// span(y, x0, x1, U, V, dU, dV): pixels x0 <= x < x1 of row y, the first sampled at the
// 16.16 position (U, V), each further one a step (dU, dV) on. The walk never leaves the
// signed 32-bit range: a span whose stepping would is handed over one pixel at a time
// with its positions saturated. Returns false when the quad has fewer than three vertices
// or lies wholly above or below the destination.
template <class SpanFn>
bool ScanTexturedQuad(std::int32_t W, std::int32_t H, const TexturedQuad& quad, SpanFn&& span) {
    using quadscan::Round;
    const std::int32_t n = quad.count;
    if (n < 3)
        return false;
    double ymin = quad.vertex[0].y, ymax = quad.vertex[0].y;
    double xmin = quad.vertex[0].x, xmax = quad.vertex[0].x;
    for (std::int32_t i = 0; i < n; ++i) {
        const QuadVertex& q = quad.vertex[i];
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.u) || !std::isfinite(q.v))
            return false;
        ymin = q.y < ymin ? q.y : ymin;
        ymax = q.y > ymax ? q.y : ymax;
        xmin = q.x < xmin ? q.x : xmin;
        xmax = q.x > xmax ? q.x : xmax;
    }
    std::int32_t top = trunc_cast<std::int32_t>(ymin), bottom = trunc_cast<std::int32_t>(ymax);
    if (top >= H || bottom < 0)
        return false;
    // Wholly left or right of the destination (with a pixel to spare for the rounding of
    // the edge crossings): every span would be empty, so no row is scanned.
    if (xmax < -1.0 || xmin > double(W) + 1.0)
        return true;
    if (top < 0)
        top = 0;
    if (bottom > H - 1)
        bottom = H - 1;

    const QuadEdgeList edges = MakeQuadEdges(quad);
    double dudx = 0.0, dvdx = 0.0;
    bool haveGradient = false;

    struct Hit {
        double x, u, v;
        const QuadVertex* at;  // the vertex itself when the row runs through one
    };
    for (std::int32_t y = top; y <= bottom; ++y) {
        const double Y = double(y);
        Hit hit[2];
        int hits = 0;
        for (std::int32_t e = 0; e < edges.count && hits < 2; ++e) {
            const QuadVertex& a = *edges.edge[e].first;
            const QuadVertex& b = *edges.edge[e].second;
            if (a.y == b.y)
                continue;
            if ((Y < a.y && Y < b.y) || (Y > a.y && Y > b.y))
                continue;
            Hit h;
            if (Y == a.y) {
                h = {a.x, a.u, a.v, &a};
            } else if (Y == b.y) {
                h = {b.x, b.u, b.v, &b};
            } else {
                const QuadVertex& lo = b.y < a.y ? b : a;
                const QuadVertex& hi = b.y < a.y ? a : b;
                const double t = Round(((long double)Y - lo.y) / ((long double)hi.y - lo.y));
                h.x = Round(((long double)hi.x - lo.x) * t + lo.x);
                h.u = Round(((long double)hi.u - lo.u) * t + lo.u);
                h.v = Round(((long double)hi.v - lo.v) * t + lo.v);
                h.at = nullptr;
            }
            // A row through a side vertex meets it on both edges that share it: take it
            // once and look on for the crossing on the far side.
            if (hits == 1 && h.at != nullptr && h.at == hit[0].at)
                continue;
            hit[hits++] = h;
        }
        if (hits < 2 || hit[0].x == hit[1].x)
            continue;
        Hit l = hit[0], r = hit[1];
        if (l.x > r.x) {
            l = hit[1];
            r = hit[0];
        }
        if (!haveGradient) {
            dudx = Round(((long double)r.u - l.u) / ((long double)r.x - l.x));
            dvdx = Round(((long double)r.v - l.v) / ((long double)r.x - l.x));
            haveGradient = true;
        }
        if (l.x < 0.0) {
            l.u = Round(-(long double)l.x * dudx + l.u);
            l.v = Round(-(long double)l.x * dvdx + l.v);
            l.x = 0.0;
        }
        if (r.x >= double(W))
            r.x = double(W);
        const std::int32_t x0 = trunc_cast<std::int32_t>(l.x);
        const std::int32_t x1 = trunc_cast<std::int32_t>(r.x);
        if (x0 >= x1)
            continue;
        const std::int32_t U = trunc_cast<std::int32_t>(l.u * 65536.0), V = trunc_cast<std::int32_t>(l.v * 65536.0);
        const std::int32_t dU = trunc_cast<std::int32_t>(dudx * 65536.0);
        const std::int32_t dV = trunc_cast<std::int32_t>(dvdx * 65536.0);
        const std::int64_t last = std::int64_t(x1) - x0 - 1;
        const std::int64_t endU = U + last * dU, endV = V + last * dV;
        if (std::in_range<std::int32_t>(endU) && std::in_range<std::int32_t>(endV)) {
            span(y, x0, x1, U, V, dU, dV);
        } else {
            std::int32_t u = U, v = V;
            for (std::int32_t x = x0; x < x1; ++x) {
                span(y, x, x + 1, u, v, 0, 0);
                u = saturate_cast<std::int32_t>(std::int64_t(u) + dU);
                v = saturate_cast<std::int32_t>(std::int64_t(v) + dV);
            }
        }
    }
    return true;
}
