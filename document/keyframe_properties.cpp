/*
 * Fills two name-to-loader tables at static initialisation: the key-frame attribute names map to
 * setter and getter pairs of AnimationAttribute, and "frame" maps to AnimationSequenceItem.
 */
#include "document/keyframe_properties.h"

using quill::MakePropertyLoader;

// The attribute table is built first, both before main.
const CAnimationAttributePropertiesAccessor AnimationAttributeProperties;
const CAnimationSequenceItemPropertiesAccessor AnimationSequenceItemProperties;

CAnimationAttributePropertiesAccessor::CAnimationAttributePropertiesAccessor() {
    using A = AnimationAttribute;
    // The reader matches these names exactly, so their spelling and case must follow the file's
    // attribute names.
    Register("visible", MakePropertyLoader(&A::SetVisible, &A::GetVisible));
    Register("blend_rate", MakePropertyLoader(&A::SetBlendRate, &A::GetBlendRate));
    Register("x", MakePropertyLoader(&A::SetX, &A::GetX));
    Register("y", MakePropertyLoader(&A::SetY, &A::GetY));
    Register("width", MakePropertyLoader(&A::SetWidth, &A::GetWidth));
    Register("height", MakePropertyLoader(&A::SetHeight, &A::GetHeight));
    Register("pivotX", MakePropertyLoader(&A::SetPivotX, &A::GetPivotX));
    Register("pivotY", MakePropertyLoader(&A::SetPivotY, &A::GetPivotY));
    Register("rot", MakePropertyLoader(&A::SetRot, &A::GetRot));
    Register("hflip", MakePropertyLoader(&A::SetHFlip, &A::GetHFlip));
    Register("vflip", MakePropertyLoader(&A::SetVFlip, &A::GetVFlip));
}

CAnimationSequenceItemPropertiesAccessor::CAnimationSequenceItemPropertiesAccessor() {
    // The reader checks this table before the attribute table, so a name registered in both would
    // load into the key, not into its attribute.
    Register("frame", MakePropertyLoader(&AnimationSequenceItem::SetFrame, &AnimationSequenceItem::GetFrame));
}
