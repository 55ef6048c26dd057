// The view settings kept between runs in the per-user INI file: grid shown and its size,
// zoom, background offset, rotation snap and guides. Read once while the window is built,
// written in full after every change of one of them, never while they are being read.
#pragma once

class TAnimationForm;

class TEditorSettings {
public:
    explicit TEditorSettings(TAnimationForm& form) : form_(form) {}
    TEditorSettings(const TEditorSettings&) = delete;
    TEditorSettings& operator=(const TEditorSettings&) = delete;

    // The reading at start-up: writing is off while the file is read.
    void LoadAtStartup();
    void LoadSettings();
    void SaveSettings();
    bool IsLoading() const { return loading_; }

    void SetGridVisible(bool visible);
    bool IsGridVisible() const;
    void SetGridSize(int size);
    // The grid pitch in scene pixels, 1 to 1024.
    int GridSize() const { return grid_size_; }
    bool IsGuideVisible() const;

    void GridSize_ComboBoxChange();
    void ToggleShowGridActionExecute();
    void RotateThresholdComboBoxChange();
    void FrameGuide_CheckBoxClick();

private:
    TAnimationForm& form_;
    int grid_size_ = 1;
    bool loading_ = false;
};
