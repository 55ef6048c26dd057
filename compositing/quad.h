// Value records that carry a rotated quad from a front end to its scan conversion.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct DoublePoint {
    double x;
    double y;

    DoublePoint() = default;  // leaves both unset
    constexpr DoublePoint(double x_, double y_) : x(x_), y(y_) {}
    constexpr DoublePoint(const TPoint& p) : x(double(p.X)), y(double(p.Y)) {}
};

// A destination position (pixel centres at integers) with its source coordinates
// (texel centres, or the gradient's 0..255 parameters).
struct QuadVertex {
    double x;
    double y;
    double u;
    double v;
};

struct TexturedQuad {
    std::int32_t count = 0;
    QuadVertex vertex[4];  // only 0 .. count - 1 are set

    TexturedQuad() = default;

    // A fifth vertex is ignored.
    void AddVertex(double x, double y, double u, double v) {
        if (count >= 4)
            return;
        vertex[count] = QuadVertex{x, y, u, v};
        ++count;
    }
};

// Edges refer to the vertices of a TexturedQuad that outlives the list.
struct QuadEdge {
    const QuadVertex* first = nullptr;
    const QuadVertex* second = nullptr;
};

struct QuadEdgeList {
    std::int32_t count = 0;
    QuadEdge edge[4];

    QuadEdgeList() = default;

    // A fifth edge is ignored.
    void AddEdge(const QuadVertex& first, const QuadVertex& second) {
        if (count >= 4)
            return;
        edge[count].first = &first;
        edge[count].second = &second;
        ++count;
    }
};

// The closed outline: vertex i to i + 1, the last back to vertex 0.
inline QuadEdgeList MakeQuadEdges(const TexturedQuad& quad) {
    QuadEdgeList list;
    for (std::int32_t i = 0; i < quad.count; ++i)
        list.AddEdge(quad.vertex[i], quad.vertex[i + 1 < quad.count ? i + 1 : 0]);
    return list;
}
