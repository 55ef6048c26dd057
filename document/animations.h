// The document's animations in list order, with the current one.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/animation.h"

// The same length and the same bytes.
bool AnimationNameEquals(const std::string& name, const CSpriteAnimation& animation);

class CAnimations {
public:
    // Owned, in the order of the list box and the project file. The project reader and the
    // import append here directly and set current themselves.
    std::vector<std::unique_ptr<CSpriteAnimation>> animations;
    CSpriteAnimation* current = nullptr;  // one of the list, or null

    CAnimations() = default;
    CAnimations(const CAnimations&) = delete;
    CAnimations& operator=(const CAnimations&) = delete;
    virtual ~CAnimations();

    void Clear();
    // Adds the first free default name; false when all are taken.
    bool AddDefault(const TRect& screen);
    // False, nothing changed, when the name is taken; else appends and makes it current.
    bool Add(const std::string& name, const TRect& screen, bool scene);
    bool AddWithId(const std::string& name, const TRect& screen, bool scene, std::uint32_t id);
    bool Exists(const std::string& name) const;
    // Writes the first free default name; false, name untouched, when none is free.
    bool MakeUniqueName(std::string& name) const;
    bool Select(std::int32_t position);
    CSpriteAnimation* At(std::int32_t position) const;
    CSpriteAnimation* FindById(std::uint32_t id) const;
    std::int32_t IndexOf(const CSpriteAnimation* animation) const;
    void ListNames(std::list<std::pair<std::string, std::int32_t>>& out) const;
    // Deletes the animation when it is in the list; when it was current, the first one
    // left becomes current. References to it elsewhere fall inert.
    void Remove(CSpriteAnimation* animation);

    std::int32_t Count() const { return std::int32_t(animations.size()); }
    CSpriteAnimation* Current() const { return current; }

    // "Animation" followed by the number, the candidates of the default names.
    static std::string DefaultName(std::int32_t number);
    static constexpr std::int32_t kDefaultNameCount = 10000;

    void WriteXml(CSAMLWrite& writer) const;

private:
    bool Append(std::unique_ptr<CSpriteAnimation> animation);
};
