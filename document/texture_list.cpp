/*
 * Keeps the document's textures and their cells. The list owns each texture, and each texture owns
 * its decoded image and its numbered cell rects. Each texture added, loaded or missing, gets a
 * first cell numbered 0 and becomes current. Cells are found by number within one texture through
 * FindCellByIndex, or by a running position over all textures through FindCell.
 */
#include "document/texture_list.h"

#include <algorithm>

#include "document/file_names.h"
#include "imagelib/image_file.h"
#include "platform/narrowing.h"

CCellRect& CSpriteList::AddCell(std::int32_t number, std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom) {
    cells.emplace_back(number, left, top, right, bottom);
    // number + 1 in 64 bits: a number at the top of the range must not wrap.
    const std::int64_t after = std::int64_t(number) + 1;
    // Numbers are not checked for repeats, and FindCellByIndex then finds the first.
    // next_free_index only grows: cells 0 and 5 give 6, and adding 2 later leaves 6.
    if (after > next_free_index)
        next_free_index = saturate_cast<std::int32_t>(after);
    return cells.back();
}

CCellRect CSpriteList::CellAt(std::int32_t position) const {
    if (position < 0 || position >= size())
        return CCellRect();
    // A std::list has no indexing, so the cell is reached by stepping from the front.
    auto it = cells.begin();
    std::advance(it, position);
    return *it;
}

void CSpriteList::Clear() {
    cells.clear();
    // Numbering starts again from 0.
    next_free_index = 0;
}

CSpriteList::Cells::const_iterator FindCellByIndex(const CSpriteList& list, std::int32_t number) {
    return std::find_if(list.cells.begin(), list.cells.end(),
                        [number](const CCellRect& c) { return c.index == number; });
}

void CImageCell::Clear() {
    image.reset();
    path.clear();
    cells.Clear();
}

void CImageCell::TextureName(std::string& out) const { out = docpath::FileNameWithoutExtension(path); }

CImageCell* CTextureImageList::AddTexture(const std::string& path) {
    std::unique_ptr<quill::CImage> loaded(quill::LoadImageFile(path, 1));
    if (!loaded)
        throw quill::CErrCodeException(1);  // no reader takes this file name
    auto texture = std::make_unique<CImageCell>();
    texture->image = std::move(loaded);
    texture->path = path;
    // The size comes from whichever form the decoder filled, the 32-bit image first; with neither,
    // the cell is 0 by 0.
    std::int32_t width = 0, height = 0;
    if (texture->image->image) {
        width = texture->image->image->width;
        height = texture->image->image->height;
    } else if (texture->image->indexed_image) {
        width = texture->image->indexed_image->width;
        height = texture->image->indexed_image->height;
    }
    texture->cells.AddCell(texture->cells.next_free_index, 0, 0, width, height);
    textures.push_back(std::move(texture));
    current = textures.back().get();
    return current;
}

CImageCell* CTextureImageList::AddMissingTexture(std::string path) {
    auto texture = std::make_unique<CImageCell>();
    texture->image = std::make_unique<quill::CImage>(nullptr);
    texture->image->format = 0;
    texture->path = std::move(path);
    texture->cells.AddCell(texture->cells.next_free_index, 0, 0, 0, 0);
    textures.push_back(std::move(texture));
    current = textures.back().get();
    return current;
}

void CTextureImageList::Clear() {
    for (auto& texture : textures)
        if (texture)
            texture->Clear();
    textures.clear();
    // current is reset because it would otherwise point into a freed texture.
    current = nullptr;
}

bool CTextureImageList::ContainsPath(const std::string& path) const {
    // Paths are compared as exact strings, so two spellings of one file are different paths.
    return std::any_of(textures.begin(), textures.end(),
                       [&](const auto& t) { return t && t->path == path; });
}

// Refuses any name containing a slash, so only a bare file name can match.
CImageCell* CTextureImageList::FindByFileName(const std::string& fileName) const {
    // The path's end compared in place: a long path costs no copy per look-up.
    if (fileName.find('/') != std::string::npos)
        return nullptr;
    for (const auto& t : textures) {
        if (!t || t->path.size() < fileName.size())
            continue;
        const std::size_t start = t->path.size() - fileName.size();
        // Matches when the path ends with fileName right after a slash or at its start:
        // 'img/b.png' and 'b.png' match 'b.png', but 'ab.png' does not. The first match wins.
        if (t->path.compare(start, std::string::npos, fileName) == 0 && (start == 0 || t->path[start - 1] == '/'))
            return t.get();
    }
    return nullptr;
}

CImageCell* CTextureImageList::TextureAt(std::int32_t position) const {
    if (position < 0 || position >= Count())
        return nullptr;
    return textures[std::size_t(position)].get();
}

std::int32_t CTextureImageList::IndexOf(const CImageCell* texture) const {
    // Returns -1 for null or for a texture this list does not hold.
    if (!texture)
        return -1;
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i].get() == texture)
            return std::int32_t(i);
    return -1;
}

std::int32_t CTextureImageList::CellCount() const {
    // Summed in 64 bits, then saturated into 32.
    std::int64_t total = 0;
    for (const auto& t : textures)
        if (t)
            total += t->cells.size();
    return saturate_cast<std::int32_t>(total);
}

CImageCell* CTextureImageList::FindCell(std::int32_t n, std::int32_t& cellNumber) const {
    if (n < 0)
        return nullptr;
    std::int64_t total = 0;
    for (const auto& t : textures) {
        if (!t)
            continue;
        const std::int32_t count = t->cells.size();
        // Example: textures with 3 and 2 cells and n 4. Since 4 is not below 3, total becomes 3; 4
        // is below 5, so the second texture's cell at position 1 gives cellNumber.
        if (n < total + count) {
            cellNumber = t->cells.CellAt(std::int32_t(n - total)).index;
            return t.get();
        }
        total += count;
    }
    return nullptr;
}
