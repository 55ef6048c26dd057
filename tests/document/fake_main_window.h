// A main window that records what the document asks of it, and a fresh document per test
// wired to it and to an observer that counts notifications.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/main_window_link.h"
#include "document/model_observer.h"
#include "document/sprite_data_module.h"

class FakeMainWindow : public IMainWindowLink {
public:
    // "history", "sync", "hide" and "show", in call order.
    std::vector<std::string> calls;
    bool visible = true;
    bool undo_enabled = false;
    bool redo_enabled = false;
    bool scene_mode = false;
    // The animation list box: "<position> - <name>".
    std::vector<std::string> animation_list;

    void UpdateUndoRedoActions() override {
        calls.push_back("history");
        // Read through the global, as the real window does.
        undo_enabled = SpriteDataModule && !SpriteDataModule->UndoList.empty();
        redo_enabled = SpriteDataModule && !SpriteDataModule->RedoList.empty();
    }
    void SyncCurrentAnimation() override {
        calls.push_back("sync");
        animation_list.clear();
        scene_mode = false;
        if (!SpriteDataModule)
            return;
        const CAnimations& animations = SpriteDataModule->Animations;
        scene_mode = animations.Current() && animations.Current()->scene;
        for (std::int32_t i = 0; i < animations.Count(); ++i)
            animation_list.push_back(std::to_string(i) + " - " + animations.At(i)->animation_name);
    }
    void BeginAnimationSwitch() override {
        calls.push_back("hide");
        visible = false;
    }
    void EndAnimationSwitch() override {
        calls.push_back("show");
        visible = true;
    }

    std::size_t Count(const std::string& call) const {
        std::size_t n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }
};

// Members are destroyed in reverse: the document goes first while the window still exists.
struct TestDocument {
    FakeMainWindow window;
    int notifications = 0;
    TObserver observer{[this](TObserver*) {
        ++notifications;
        window.calls.push_back("notify");
    }};
    std::unique_ptr<TSpriteDataModule> document = std::make_unique<TSpriteDataModule>(&window, &observer);

    TSpriteDataModule& doc() { return *document; }
    CSpriteAnimation& current() { return *document->Animations.Current(); }
};
