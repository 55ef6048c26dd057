// The model's side of the project file: each class writes its own elements, and the
// polygon reads its corner colours by name.
#include "document/file_names.h"
#include "document/project_reader.h"
#include "document/project_writer.h"
#include "document/sprite_base.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_image_cell.h"
#include "document/texture_list.h"
#include "document/timeline.h"
#include "document/xml_write.h"

void CTimeLine::WriteXml(CSAMLWrite& writer) const {
    BeginElementById(writer, kElemKeyframes);
    for (const AnimationSequenceItem& key : items)
        WriteKeyFrame(writer, key);
    writer.EndElement();
}

// The abstract base has no element of its own.
void CSpriteBase::WriteXml(CSAMLWrite&) const {}

void CSpriteBase::CollectAttributes(AttributeList& attributes) const {
    // Names come in ascending order and go in at the front: the file lists them descending.
    std::list<std::string> names;
    GetPropertyNames(names);
    for (const std::string& propertyName : names) {
        std::string value;
        if (!GetProperty(propertyName, value))
            continue;
        EncodeUtf8InPlace(value);
        attributes.emplace_front(propertyName, std::move(value));
    }
}

void CSpriteImageCell::WriteXml(CSAMLWrite& writer) const {
    AttributeList list;
    CollectAttributes(list);
    SetStringAttribute(PushFrontPair(list), kAttrSrcImage,
                       texture ? docpath::FileNamePart(texture->path) : std::string());
    SetStringAttribute(PushFrontPair(list), kAttrType, "cell");
    BeginElementById(writer, kElemSprite, &list);
    keys.WriteXml(writer);
    writer.EndElement();
}

void CSpriteColoredPolygon::WriteXml(CSAMLWrite& writer) const {
    AttributeList list;
    CollectAttributes(list);
    // Pushed at the front in reverse, so the file reads tl, tr, bl, br.
    const std::pair<std::int32_t, std::uint32_t> corners[4] = {
        {kAttrBrColor, colors.br}, {kAttrBlColor, colors.bl}, {kAttrTrColor, colors.tr}, {kAttrTlColor, colors.tl}};
    for (const auto& [attribute, colour] : corners) {
        AttributePair& pair = PushFrontPair(list);
        AttributeName(pair.first, attribute);
        ColourToText(pair.second, colour);
    }
    SetStringAttribute(PushFrontPair(list), kAttrType, "polygon");
    BeginElementById(writer, kElemSprite, &list);
    keys.WriteXml(writer);
    writer.EndElement();
}

bool CSpriteColoredPolygon::SetProperty(const std::string& propertyName, const std::string& value) {
    std::uint32_t* corner = nullptr;
    if (propertyName == "tl_color")
        corner = &colors.tl;
    else if (propertyName == "tr_color")
        corner = &colors.tr;
    else if (propertyName == "bl_color")
        corner = &colors.bl;
    else if (propertyName == "br_color")
        corner = &colors.br;
    if (!corner)
        return CSpriteBase::SetProperty(propertyName, value);
    *corner = TextToColour(value);
    return true;
}

void CImageCell::WriteXml(CSAMLWrite& writer) const {
    std::string stored;
    MakeSavePath(writer, stored, path);
    AttributeList list;
    SetStringAttribute(PushFrontPair(list), kAttrSrc, stored);
    EmptyElementById(writer, kElemTexture, &list);
}

void CTextureImageList::WriteXml(CSAMLWrite& writer) const {
    BeginElementById(writer, kElemTextures);
    for (const auto& texture : textures)
        if (texture)
            texture->WriteXml(writer);
    writer.EndElement();
}
