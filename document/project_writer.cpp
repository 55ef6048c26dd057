/*
 * Writes the document as a project file. SaveProject forces the ".saml" extension, caps the output
 * at the size the reader accepts, writes the root element with its version and profile, then the
 * textures and animations. Animations write their markers and sprites, and groups write their keys
 * and then their children, skipping null children. Each element builds its attributes with
 * PushFrontPair, so the attribute pushed last is the first one in the file. A save that throws
 * abandons the writer and rethrows; only a complete save updates the document's file name and
 * modified flag.
 */
#include "document/project_writer.h"

#include "document/project_reader.h"

#include "document/animation.h"
#include "document/animations.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_data_module.h"
#include "document/sprite_group.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "document/texture_list.h"
#include "document/timeline.h"
#include "platform/narrowing.h"

void ColourToText(std::string& out, std::uint32_t colour) {
    static const char digits[] = "0123456789ABCDEF";
    // Always eight digits, with leading zeros kept, most significant nibble first: 0x1F gives
    // "0x0000001F", and 0xFF102030 gives "0xFF102030".
    out = "0x";
    for (int i = 7; i >= 0; --i)
        out += digits[(colour >> (4 * i)) & 0xF];
}

std::string ForceProjectExtension(const std::string& path) {
    // The name starts after the folder prefix, so a dot inside a folder name is never taken for an
    // extension: for "a.b/file", the dot is at 1 and nameStart is 4, giving "a.b/file.saml".
    const std::size_t nameStart = projectpath::FolderWithSlash(path).size();
    const std::size_t dot = path.rfind('.');
    const std::string stem = (dot == std::string::npos || dot < nameStart) ? path : path.substr(0, dot);
    // A shorter stem means an extension was found; an exact ".saml" keeps the path, while
    // "x/p.SAML" or "x/p.png" becomes "x/p.saml".
    if (stem.size() != path.size() && path.compare(stem.size(), std::string::npos, ".saml") == 0)
        return path;
    return stem + ".saml";
}

// ---- elements ----

void WriteKeyFrame(CSAMLWrite& writer, const AnimationSequenceItem& key) {
    const AnimationAttribute& a = key.attribute;
    AttributeList list;
    // Built back to front: the first pushed ends up last in the file.
    SetBoolAttribute(PushFrontPair(list), kAttrVFlip, a.GetVFlip());
    SetBoolAttribute(PushFrontPair(list), kAttrHFlip, a.GetHFlip());
    SetDoubleAttribute(PushFrontPair(list), kAttrRot, a.rot);
    SetIntAttribute(PushFrontPair(list), kAttrPivotY, a.pivotY);
    SetIntAttribute(PushFrontPair(list), kAttrPivotX, a.pivotX);
    SetIntAttribute(PushFrontPair(list), kAttrHeight, a.GetHeight());
    SetIntAttribute(PushFrontPair(list), kAttrWidth, a.GetWidth());
    SetIntAttribute(PushFrontPair(list), kAttrY, a.rect.Top);
    SetIntAttribute(PushFrontPair(list), kAttrX, a.rect.Left);
    SetIntAttribute(PushFrontPair(list), kAttrBlendRate, a.blend_rate);
    SetBoolAttribute(PushFrontPair(list), kAttrVisible, a.visible);
    // Pushed last, so frame is the keyframe's first attribute and vflip its last.
    SetIntAttribute(PushFrontPair(list), kAttrFrame, key.frame);
    EmptyElementById(writer, kElemKeyframe, &list);
}

void FrameMarker::WriteXml(CSAMLWrite& writer) const {
    AttributeList list;
    SetStringAttribute(PushFrontPair(list), kAttrName, value);
    SetStringAttribute(PushFrontPair(list), kAttrType, type);
    SetIntAttribute(PushFrontPair(list), kAttrFrame, frame);
    EmptyElementById(writer, kElemMarker, &list);
}

void CSpriteGroup::WriteXml(CSAMLWrite& writer) const {
    AttributeList list;
    SetIntAttribute(PushFrontPair(list), kAttrTag, tag);
    SetBoolAttribute(PushFrontPair(list), kAttrLock, lock);
    SetBoolAttribute(PushFrontPair(list), kAttrVisible, visible);
    BeginElementById(writer, kElemSprites, &list);
    // The group's keys come before its child sprites in the file.
    keys.WriteXml(writer);
    for (const auto& child : children)
        if (child)
            child->WriteXml(writer);
    writer.EndElement();
}

void CSpriteAnimation::WriteXml(CSAMLWrite& writer) const {
    AttributeList list;
    // saturate_cast clamps the size to the 32-bit range instead of wrapping.
    SetIntAttribute(PushFrontPair(list), kAttrHeight, saturate_cast<std::int32_t>(rect.Height()));
    SetIntAttribute(PushFrontPair(list), kAttrWidth, saturate_cast<std::int32_t>(rect.Width()));
    SetStringAttribute(PushFrontPair(list), kAttrName, animation_name);
    BeginElementById(writer, kElemAnimation, &list);
    // An animation without markers or sprites writes no empty container element for them.
    if (!markers.empty()) {
        BeginElementById(writer, kElemMarkers);
        for (const FrameMarker& marker : markers)
            marker.WriteXml(writer);
        writer.EndElement();
    }
    if (!children.empty()) {
        BeginElementById(writer, kElemSprites);
        for (const auto& child : children)
            if (child)
                child->WriteXml(writer);
        writer.EndElement();
    }
    writer.EndElement();
}

void CSpriteRefAnim::WriteXml(CSAMLWrite& writer) const {
    const CSpriteAnimation* target = GetTarget();
    AttributeList list;
    SetIntAttribute(PushFrontPair(list), kAttrTag, tag);
    SetBoolAttribute(PushFrontPair(list), kAttrLock, lock);
    SetBoolAttribute(PushFrontPair(list), kAttrVisible, visible);
    SetIntAttribute(PushFrontPair(list), kAttrOffsetFrame, offset_frame);
    SetIntAttribute(PushFrontPair(list), kAttrOffsetY, offset.Y);
    SetIntAttribute(PushFrontPair(list), kAttrOffsetX, offset.X);
    // A reference with no target is still written, with an empty source animation name.
    SetStringAttribute(PushFrontPair(list), kAttrSrcAnimation, target ? target->animation_name : std::string());
    // Pushed last, so the type comes first among the sprite's attributes.
    SetStringAttribute(PushFrontPair(list), kAttrType, "animation");
    EmptyElementById(writer, kElemSprite, &list);
}

void CAnimations::WriteXml(CSAMLWrite& writer) const {
    BeginElementById(writer, kElemAnimations);
    for (const auto& animation : animations)
        if (animation)
            animation->WriteXml(writer);
    writer.EndElement();
}

// ---- save ----

std::string SaveProject(TSpriteDataModule& document, const std::string& path, CSAMLWrite& writer) {
    const std::string target = ForceProjectExtension(path);
    bool closed = false;
    // Never a file the reader would refuse.
    writer.LimitSize(kMaxProjectFileSize);
    try {
        if (!writer.Open(target))
            throw ProjectSaveError(writer.ErrorText());
        AttributeList list;
        SetStringAttribute(PushFrontPair(list), kAttrVersion, "1.0");
        SetStringAttribute(PushFrontPair(list), kAttrProfile, "1");
        BeginElementById(writer, kElemSaml, &list);
        document.Textures.WriteXml(writer);
        document.Animations.WriteXml(writer);
        // A Close that reports failure does not throw here; it is turned into ProjectSaveError
        // after the try block.
        closed = writer.Close();
    } catch (...) {
        // A half-written file never takes the old one's place.
        writer.Abandon();
        throw;
    }
    if (!closed)
        throw ProjectSaveError(writer.ErrorText());
    // Both updates happen only after a successful close, so a failed save leaves the file name and
    // the modified flag as they were.
    document.FileName = target;
    document.ClearModified();
    return target;
}

std::string SaveProject(TSpriteDataModule& document, const std::string& path) {
    // A default writer, used for this one save only.
    CSAMLWrite writer;
    return SaveProject(document, path, writer);
}
