/*
 * Keeps the document's animations as owned pointers in list order, together with a pointer to the
 * current one. Add and AddWithId refuse a name already in use; otherwise they append through
 * Append, which also makes the new animation current. MakeUniqueName picks the first free name
 * among the DefaultName candidates. Remove takes an animation out of the vector before destroying
 * it, and moves current to the first remaining animation when the removed one was current.
 * Look-ups by position, id or pointer give null or -1 when nothing matches.
 */
#include "document/animations.h"

#include <unordered_set>

// Case counts: "animation0" does not match "Animation0".
bool AnimationNameEquals(const std::string& name, const CSpriteAnimation& animation) {
    return animation.animation_name == name;
}

CAnimations::~CAnimations() { Clear(); }

void CAnimations::Clear() {
    // Cleared before any animation is destroyed, so current never points at a destroyed one.
    current = nullptr;
    for (auto& animation : animations)
        animation.reset();
    animations.clear();
}

std::string CAnimations::DefaultName(std::int32_t number) { return "Animation" + std::to_string(number); }

// With "Animation0" and "Animation2" taken, the name is "Animation1". Add only runs when a name
// was found.
bool CAnimations::AddDefault(const TRect& screen) {
    std::string name;
    return MakeUniqueName(name) && Add(name, screen, false);
}

// Always true; the last animation appended is the current one.
bool CAnimations::Append(std::unique_ptr<CSpriteAnimation> animation) {
    current = animation.get();
    animations.push_back(std::move(animation));
    return true;
}

bool CAnimations::Add(const std::string& name, const TRect& screen, bool scene) {
    if (Exists(name))
        return false;
    return Append(std::make_unique<CSpriteAnimation>(name, screen, scene));
}

// Only the name is checked here, not the id; CAddAnimationCommand checks the id before calling.
bool CAnimations::AddWithId(const std::string& name, const TRect& screen, bool scene, std::uint32_t id) {
    if (Exists(name))
        return false;
    return Append(std::make_unique<CSpriteAnimation>(name, screen, scene, id));
}

bool CAnimations::Exists(const std::string& name) const {
    for (const auto& animation : animations)
        if (AnimationNameEquals(name, *animation))
            return true;
    return false;
}

// Every name is collected once, then the candidates 0 to 9999 are tried in order. The set is built
// first so the list is not scanned again for each candidate.
bool CAnimations::MakeUniqueName(std::string& name) const {
    // One pass over the list instead of one per candidate.
    std::unordered_set<std::string> taken;
    for (const auto& animation : animations)
        taken.insert(animation->animation_name);
    for (std::int32_t i = 0; i < kDefaultNameCount; ++i) {
        std::string candidate = DefaultName(i);
        if (!taken.contains(candidate)) {
            name = std::move(candidate);
            return true;
        }
    }
    return false;
}

// An out-of-range position leaves current as it was.
bool CAnimations::Select(std::int32_t position) {
    CSpriteAnimation* animation = At(position);
    if (!animation)
        return false;
    current = animation;
    return true;
}

// Catches both negative positions and positions at or past the end.
CSpriteAnimation* CAnimations::At(std::int32_t position) const {
    if (position < 0 || position >= Count())
        return nullptr;
    return animations[std::size_t(position)].get();
}

// The first animation in list order with the id wins.
CSpriteAnimation* CAnimations::FindById(std::uint32_t id) const {
    for (const auto& animation : animations)
        if (animation->id == id)
            return animation.get();
    return nullptr;
}

std::int32_t CAnimations::IndexOf(const CSpriteAnimation* animation) const {
    for (std::size_t i = 0; i < animations.size(); ++i)
        if (animations[i].get() == animation)
            return std::int32_t(i);
    return -1;
}

// Appends to out without clearing it; each name is paired with its list position.
void CAnimations::ListNames(std::list<std::pair<std::string, std::int32_t>>& out) const {
    for (std::size_t i = 0; i < animations.size(); ++i)
        out.emplace_back(animations[i]->animation_name, std::int32_t(i));
}

void CAnimations::Remove(CSpriteAnimation* animation) {
    const std::int32_t position = IndexOf(animation);
    if (position < 0)
        return;
    const bool wasCurrent = current == animation;
    // Out of the list first, so nothing reaches it through the list while it is destroyed.
    std::unique_ptr<CSpriteAnimation> removed = std::move(animations[std::size_t(position)]);
    animations.erase(animations.begin() + position);
    // Removing current C from [A, B, C] makes A current. Removing the only animation leaves
    // current null. When the removed animation was not current, current stays as it was.
    if (wasCurrent)
        current = animations.empty() ? nullptr : animations.front().get();
    // Destroyed last, once the list and current no longer refer to it.
    removed.reset();
}
