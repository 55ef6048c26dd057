// The document's textures in load order, each cut into numbered cells.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "imagelib/image.h"
#include "platform/types.h"

class CSAMLWrite;

// One cell of a texture, in the texture's pixels.
struct CCellRect : TRect {
    std::string name;
    std::int32_t index = 0;  // the cell's number within its texture

    CCellRect() = default;
    CCellRect(std::int32_t number, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
        : TRect(left, top, right, bottom), index(number) {}
};

// The cells of one texture, in the order added.
class CSpriteList {
public:
    using Cells = std::list<CCellRect>;

    Cells cells;
    std::int32_t next_free_index = 0;  // one more than the highest number added

    CCellRect& AddCell(std::int32_t number, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom);
    // A copy of the cell at a list position; the empty cell for a position out of range.
    CCellRect CellAt(std::int32_t position) const;
    std::int32_t size() const { return std::int32_t(cells.size()); }
    void Clear();
};

// The first cell whose number equals number, or cells.end().
CSpriteList::Cells::const_iterator FindCellByIndex(const CSpriteList& cells, std::int32_t number);

// One texture: the decoded file, the path it came from and its cells.
class CImageCell {
public:
    std::unique_ptr<quill::CImage> image;
    std::string path;  // exactly as passed to AddTexture
    CSpriteList cells;

    CImageCell() = default;
    CImageCell(const CImageCell&) = delete;
    CImageCell& operator=(const CImageCell&) = delete;

    void Clear();
    // The path's file-name part without its extension.
    void TextureName(std::string& out) const;
    void WriteXml(CSAMLWrite& writer) const;
};

class CTextureImageList {
public:
    std::vector<std::unique_ptr<CImageCell>> textures;
    CImageCell* current = nullptr;  // the texture added last

    CTextureImageList() = default;
    CTextureImageList(const CTextureImageList&) = delete;
    CTextureImageList& operator=(const CTextureImageList&) = delete;
    ~CTextureImageList() { Clear(); }

    // Loads the file and appends a texture with one cell covering the image. The reader's
    // error (or code 1 when no reader takes the name) passes out and nothing is added.
    CImageCell* AddTexture(const std::string& path);
    // Appends a texture that could not be loaded: the path kept, no image, and its one
    // cell (0, 0, 0, 0), so that sprites can still point at it and it is saved again.
    CImageCell* AddMissingTexture(std::string path);
    void Clear();
    bool ContainsPath(const std::string& path) const;
    CImageCell* FindByFileName(const std::string& fileName) const;
    CImageCell* TextureAt(std::int32_t position) const;
    std::int32_t IndexOf(const CImageCell* texture) const;
    std::int32_t Count() const { return std::int32_t(textures.size()); }
    std::int32_t CellCount() const;
    // The texture that holds global cell n (cells numbered over all textures in load
    // order), with that cell's own number; null for n out of range.
    CImageCell* FindCell(std::int32_t n, std::int32_t& cellNumber) const;
    void WriteXml(CSAMLWrite& writer) const;
};
