// A canvas that draws nothing and keeps every call, with the pen and brush in force at the
// time, so tests can check the exact drawing a layer asks for.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/canvas.h"

struct CanvasCall {
    enum Kind { MoveTo, LineTo, Polyline, Ellipse, FocusRect };
    Kind kind = MoveTo;
    std::vector<TPoint> points;  // MoveTo / LineTo: one point; Polyline: all of them
    TRect rect;                  // Ellipse, FocusRect
    TPen pen;
    TBrush brush;
};

// Texts for readable comparisons: "(x,y)" and "(l,t,r,b)".
inline std::string NumbersText(std::initializer_list<std::int32_t> values) {
    std::string s = "(";
    for (std::int32_t v : values) {
        if (s.size() > 1) s += ',';
        s += std::to_string(v);
    }
    s += ')';
    return s;
}

inline std::string PointText(const TPoint& p) { return NumbersText({p.X, p.Y}); }

inline std::string RectText(const TRect& r) { return NumbersText({r.Left, r.Top, r.Right, r.Bottom}); }

// One call as text, e.g. "MoveTo(1,2)", "Ellipse(0,0,10,10)", "Polyline(0,0)(5,0)".
inline std::string CallText(const CanvasCall& c) {
    static const char* const names[] = {"MoveTo", "LineTo", "Polyline", "Ellipse", "FocusRect"};
    std::string s = names[c.kind];
    if (c.kind == CanvasCall::Ellipse || c.kind == CanvasCall::FocusRect) {
        s += RectText(c.rect);
        return s;
    }
    for (const TPoint& p : c.points) s += PointText(p);
    return s;
}

class RecordingCanvas : public TCanvas {
public:
    std::vector<CanvasCall> calls;

    void MoveTo(std::int32_t x, std::int32_t y) override {
        pos_ = {x, y};
        Add(CanvasCall::MoveTo, {pos_}, {});
    }
    void LineTo(std::int32_t x, std::int32_t y) override {
        pos_ = {x, y};
        Add(CanvasCall::LineTo, {pos_}, {});
    }
    TPoint PenPos() const override { return pos_; }
    void Polyline(std::span<const TPoint> points) override {
        Add(CanvasCall::Polyline, std::vector<TPoint>(points.begin(), points.end()), {});
    }
    void Ellipse(const TRect& box) override { Add(CanvasCall::Ellipse, {}, box); }
    void DrawFocusRect(const TRect& rect) override { Add(CanvasCall::FocusRect, {}, rect); }

    // All calls as one text, separated by blanks.
    std::string Text() const {
        std::string s;
        for (const CanvasCall& c : calls) {
            if (!s.empty()) s += ' ';
            s += CallText(c);
        }
        return s;
    }

    void Clear() { calls.clear(); }

private:
    void Add(CanvasCall::Kind kind, std::vector<TPoint> points, TRect rect) {
        CanvasCall c;
        c.kind = kind;
        c.points = std::move(points);
        c.rect = rect;
        c.pen = Pen;
        c.brush = Brush;
        calls.push_back(std::move(c));
    }

    TPoint pos_;
};
