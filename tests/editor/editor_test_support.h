// Helpers the editor tests share: scripted prompts, a clock that reads from a script,
// a private settings folder, and a window with a document as the program builds them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/timeline_view.h"
#include "imagelib/image_file.h"
#include "platform/app_data.h"
#include "platform/clock.h"
#include "platform/prompts.h"

namespace edtest {

// A PNG of the given pixels (0xAARRGGBB), written through the image library.
inline std::string WritePng(const std::string& dir, const std::string& name, int w, int h,
                     const std::function<std::uint32_t(int, int)>& pixel) {
    auto* img = new quill::image32();
    img->create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->rows[std::size_t(y)][x] = pixel(x, y);
    quill::CImage image(img);
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(quill::SavePng(path, image));
    return path;
}

struct ScriptedPrompts : TPrompts {
    struct Message {
        std::string text, caption;
        TMessageButtons buttons;
        bool error = false;  // shown as an error box
    };
    std::vector<Message> messages;
    std::deque<TMessageResult> answers;
    std::deque<std::string> files;  // answers of OpenFile / SaveFile; empty cancels

    TMessageResult MessageBox(const std::string& text, const std::string& caption,
                              TMessageButtons buttons) override {
        messages.push_back({text, caption, buttons});
        if (answers.empty())
            return buttons == TMessageButtons::Ok ? TMessageResult::Ok : TMessageResult::No;
        TMessageResult r = answers.front();
        answers.pop_front();
        return r;
    }
    void ErrorBox(const std::string& text, const std::string& caption) override {
        MessageBox(text, caption, TMessageButtons::Ok);
        messages.back().error = true;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool ChooseColor(TColor&) override { return false; }
    bool OpenFile(const TFileDialogOptions&, std::string& path) override { return Next(path); }
    bool SaveFile(const TFileDialogOptions&, std::string& path) override { return Next(path); }
    bool SelectFolder(const std::string&, std::string&) override { return false; }

private:
    bool Next(std::string& path) {
        if (files.empty())
            return false;
        path = files.front();
        files.pop_front();
        return !path.empty();
    }
};

// Reads its times from a script; once the script is used up it stands still.
struct ScriptedClock : TClock {
    std::deque<std::uint32_t> times;
    std::uint32_t last = 1000;
    std::uint32_t Milliseconds() override {
        if (!times.empty()) {
            last = times.front();
            times.pop_front();
        }
        return last;
    }
};

// A fresh XDG_CONFIG_HOME for the life of the object.
class TempConfigHome {
public:
    TempConfigHome() : dir_(MakeFolder()), env_("XDG_CONFIG_HOME", dir_) {}
    ~TempConfigHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }
    std::string IniPath() const { return IniFileName(); }
    bool IniExists() const { return std::filesystem::exists(IniPath()); }
    std::string ReadIni() const {
        std::ifstream in(IniPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void WriteIni(const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(IniPath()).parent_path());
        std::ofstream(IniPath(), std::ios::binary) << text;
    }

private:
    static std::string MakeFolder() {
        char pattern[] = "/tmp/quill-editor-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            throw std::runtime_error("mkdtemp failed");
        return made;
    }

    std::string dir_;
    ScopedEnv env_;
};

// Ctrl (and Shift) with a letter pressed on the focused control, with the text a desktop
// gives such a key (a control character), which a box of digits lets through to its own
// key handling.
inline void PressOnFocus(QKeyCombination keys) {
    const QString text(QChar(char16_t(keys.key() - Qt::Key_A + 1)));
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), keys.key(), text, keys.keyboardModifiers());
}

// The window and the document as the entry function makes them: window first, then the
// document with the window's observer; the canvas gets a fixed size before the first show.
struct EditorFixture {
    TempConfigHome config;
    ScriptedPrompts prompts;
    ScriptedClock clock;
    std::unique_ptr<TAnimationForm> form;
    std::unique_ptr<TSpriteDataModule> document;

    explicit EditorFixture(int canvasWidth = 467, int canvasHeight = 410, const std::string& ini = "",
                           bool show = true) {
        if (!ini.empty())
            config.WriteIni(ini);
        form = std::make_unique<TAnimationForm>(&prompts, &clock);
        form->ScreenScrollBox->setFixedSize(canvasWidth, canvasHeight);
        document = std::make_unique<TSpriteDataModule>(form.get(), &form->SpriteDataObserver);
        if (show)
            Show();
    }
    ~EditorFixture() {
        document.reset();
        form.reset();
    }
    void Show() {
        form->show();
        QApplication::processEvents();
    }
};

}  // namespace edtest
