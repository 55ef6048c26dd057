// The fields of a key frame by name, for the project reader.
#pragma once

#include "document/timeline.h"
#include "imagelib/properties.h"

// visible, blend_rate, x, y, width, height, pivotX, pivotY, rot, hflip, vflip.
class CAnimationAttributePropertiesAccessor : public quill::CPropertiesAccessor {
public:
    CAnimationAttributePropertiesAccessor();
};

// frame.
class CAnimationSequenceItemPropertiesAccessor : public quill::CPropertiesAccessor {
public:
    CAnimationSequenceItemPropertiesAccessor();
};

extern const CAnimationAttributePropertiesAccessor AnimationAttributeProperties;
extern const CAnimationSequenceItemPropertiesAccessor AnimationSequenceItemProperties;
