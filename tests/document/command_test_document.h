// A document with every kind of layer, key attributes off their defaults, markers, two
// textures and three animations, for the command tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "document/sprite_colored_polygon.h"
#include "document/sprite_group.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "fake_main_window.h"

// All zero until BuildCommandTestDocument fills them.
struct DocumentIds {
    std::uint32_t main = 0, walk = 0, scene = 0;
    // The main animation's layers, bottom to top.
    std::uint32_t polygon = 0, group = 0, cell = 0, ref = 0, topCell = 0;
    // Inside the group.
    std::uint32_t groupCell = 0, groupPolygon = 0, nestedGroup = 0, nestedPolygon = 0;
};

// Sets every attribute field so none keeps a default; callers pass the same frame here and as the
// SetKey key.
inline AnimationSequenceItem MakeKey(std::int32_t frame, const TRect& rect, std::int32_t alpha, bool visible,
                                     double rot, TPoint pivot, std::uint8_t flip) {
    AnimationSequenceItem item;
    item.frame = frame;
    item.attribute.rect = rect;
    item.attribute.blend_rate = alpha;
    item.attribute.visible = visible;
    item.attribute.rot = rot;
    item.attribute.pivotX = pivot.X;
    item.attribute.pivotY = pivot.Y;
    item.attribute.flip = flip;
    return item;
}

// Name, settings and flags off their defaults, so a lost one shows.
inline void Decorate(CSpriteBase& sprite, const std::string& name, std::int32_t seed) {
    sprite.SetName(name);
    sprite.SetTag(1000 + seed);
    sprite.handling_type = seed % 4;
    sprite.draw_op = (seed * 5) % 14;
    sprite.interpolation_filter = seed % 2;
    sprite.SetVisible(seed % 3 != 0);
    sprite.SetLock(seed % 2 == 0);
}

// The group takes ownership; the raw pointer is returned so the caller can keep configuring the
// layer.
template <class Sprite>
Sprite* AddLayer(CSpriteGroup& group, std::unique_ptr<Sprite> sprite) {
    Sprite* raw = sprite.get();
    group.children.push_back(std::move(sprite));
    return raw;
}

// Textures come first so image cells can point into them. Main is read as current before Walk and
// Scene are added and read back as current, and index 0 is selected again before main's layers are
// filled.
inline DocumentIds BuildCommandTestDocument(TSpriteDataModule& doc) {
    DocumentIds ids;
    CTextureImageList& textures = doc.Textures;
    for (const char* path : {"/tex/a.png", "/tex/b.png"}) {
        auto texture = std::make_unique<CImageCell>();
        texture->path = path;
        // Two cells per texture, the second named, so cell index and name both reach the
        // comparison.
        texture->cells.AddCell(0, 0, 0, 32, 32);
        texture->cells.AddCell(1, 32, 0, 64, 32).name = "second";
        textures.textures.push_back(std::move(texture));
    }
    CImageCell* texA = textures.TextureAt(0);
    CImageCell* texB = textures.TextureAt(1);

    CSpriteAnimation& main = *doc.Animations.Current();
    ids.main = main.id;
    doc.AddAnimation("Walk");
    CSpriteAnimation& walk = *doc.Animations.Current();
    ids.walk = walk.id;
    walk.SetMarker("se", "step", 4);
    // Walk gets one layer so the reference layer below targets an animation with content.
    AddLayer(walk, std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 8, 8)));
    doc.Animations.Add("Scene", TRect(0, 0, 320, 240), true);
    ids.scene = doc.Animations.Current()->id;
    doc.SelectAnimation(0);

    main.SetMarker("label", "start", 2);
    main.SetMarker("event", "hit", 9);

    // Layers are added bottom to top, in the order DocumentIds lists them.
    auto* polygon = AddLayer(main, std::make_unique<CSpriteColoredPolygon>(0, TRect(1, 2, 30, 40)));
    Decorate(*polygon, "poly", 1);
    polygon->colors = PolygonColors(0x80FF0000, 0xFF00FF00, 0x400000FF, 0x12345678);
    polygon->keys.SetKey(5, MakeKey(5, TRect(3, 4, 33, 44), 128, false, 0.25, TPoint(2, -3), 2));
    polygon->keys.SetKey(20, MakeKey(20, TRect(-7, 4, 13, 44), 17, true, -1.5, TPoint(0, 9), 1));
    ids.polygon = polygon->id;

    auto* group = AddLayer(main, std::make_unique<CSpriteGroup>(0, TRect(-10, -10, 10, 10)));
    Decorate(*group, "group", 2);
    group->keys.SetKey(8, MakeKey(8, TRect(0, 0, 5, 5), 200, true, 0.5, TPoint(1, 1), 3));
    auto* groupCell = AddLayer(*group, std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 16, 16), texB, 1));
    Decorate(*groupCell, "group cell", 3);
    groupCell->keys.SetKey(3, MakeKey(3, TRect(4, 4, 20, 20), 99, false, 3.0, TPoint(-1, -1), 1));
    auto* groupPolygon = AddLayer(*group, std::make_unique<CSpriteColoredPolygon>(2, TRect(0, 0, 6, 6)));
    Decorate(*groupPolygon, "group poly", 4);
    groupPolygon->colors = PolygonColors(1, 2, 3, 4);
    // A group inside a group tests recursion through nested children.
    auto* nested = AddLayer(*group, std::make_unique<CSpriteGroup>(0, TRect(1, 1, 2, 2)));
    Decorate(*nested, "nested", 5);
    auto* nestedPolygon = AddLayer(*nested, std::make_unique<CSpriteColoredPolygon>(1, TRect(0, 0, 3, 3)));
    Decorate(*nestedPolygon, "nested poly", 6);
    ids.group = group->id;
    ids.groupCell = groupCell->id;
    ids.groupPolygon = groupPolygon->id;
    ids.nestedGroup = nested->id;
    ids.nestedPolygon = nestedPolygon->id;

    auto* cell = AddLayer(main, std::make_unique<CSpriteImageCell>(0, TRect(10, 10, 42, 42), texA, 1));
    Decorate(*cell, "cell", 7);
    // The long fraction shows any rounding of the rotation, since the comparison prints doubles
    // exactly.
    cell->keys.SetKey(0, MakeKey(0, TRect(10, 10, 42, 42), 250, true, 0.1234567890123456, TPoint(5, 6), 2));
    cell->keys.SetKey(10, MakeKey(10, TRect(20, 10, 52, 42), 30, false, -0.75, TPoint(-5, 0), 3));
    ids.cell = cell->id;

    // Targets Walk with frame offset 3 and position offset (7,8).
    auto* ref = AddLayer(main, std::make_unique<CSpriteRefAnim>(&walk, 3, TPoint(7, 8)));
    Decorate(*ref, "ref", 8);
    ref->keys.SetKey(4, MakeKey(4, TRect(0, 0, 9, 9), 60, true, 0.0, TPoint(0, 0), 0));
    ids.ref = ref->id;

    auto* topCell = AddLayer(main, std::make_unique<CSpriteImageCell>(1, TRect(0, 0, 32, 32), texB, 0));
    Decorate(*topCell, "top", 9);
    ids.topCell = topCell->id;
    return ids;
}

// Reads the global module; both ids must exist, and Sprite must be the layer's real type, because
// the cast is unchecked.
template <class Sprite>
Sprite& Layer(std::uint32_t animationId, std::uint32_t spriteId) {
    return static_cast<Sprite&>(*SpriteDataModule->Animations.FindById(animationId)->FindById(spriteId));
}

inline CSpriteAnimation& AnimationById(std::uint32_t id) { return *SpriteDataModule->Animations.FindById(id); }
