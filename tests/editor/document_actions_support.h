// A window and document whose prompts also answer text queries and the folder dialog
// from a script, for the handlers of the animation list and the document actions.
#pragma once

#include "editor_test_support.h"
#include "tests/document/document_compare.h"

#include <QListWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

namespace edtest {

struct AnsweringPrompts : ScriptedPrompts {
    struct Query {
        std::string caption, prompt, shown;
    };
    std::vector<Query> queries;
    std::deque<std::string> inputs;  // answers of InputQuery; a "\x1b" entry cancels
    std::deque<std::string> folders; // answers of SelectFolder; an empty entry cancels
    std::vector<std::string> folder_starts;

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        queries.push_back({caption, prompt, value});
        if (inputs.empty())
            return false;
        std::string answer = inputs.front();
        inputs.pop_front();
        if (answer == "\x1b")
            return false;
        value = answer;
        return true;
    }
    bool SelectFolder(const std::string&, std::string& folder) override {
        folder_starts.push_back(folder);
        if (folders.empty() || folders.front().empty()) {
            if (!folders.empty())
                folders.pop_front();
            return false;
        }
        folder = folders.front();
        folders.pop_front();
        return true;
    }
};

// As EditorFixture, with the answering prompts.
struct ActionsFixture {
    TempConfigHome config;
    AnsweringPrompts prompts;
    ScriptedClock clock;
    std::unique_ptr<TAnimationForm> form;
    std::unique_ptr<TSpriteDataModule> document;

    ActionsFixture() {
        form = std::make_unique<TAnimationForm>(&prompts, &clock);
        form->ScreenScrollBox->setFixedSize(320, 240);
        document = std::make_unique<TSpriteDataModule>(form.get(), &form->SpriteDataObserver);
        form->show();
        QApplication::processEvents();
    }
    ~ActionsFixture() {
        document.reset();
        form.reset();
    }
    TAnimationForm& w() { return *form; }
    // Selects the list item of a position, as a click does.
    void SelectItem(int row) {
        form->AnimationListBox->setCurrentRow(row);
        if (row >= 0)
            form->AnimationListBox->item(row)->setSelected(true);
    }
    std::vector<std::string> ListTexts() const {
        std::vector<std::string> out;
        for (int i = 0; i < form->AnimationListBox->count(); ++i)
            out.push_back(form->AnimationListBox->item(i)->text().toStdString());
        return out;
    }
    std::string CurrentName() const {
        CSpriteAnimation* a = document->Animations.Current();
        return a ? a->GetAnimationName() : std::string("<none>");
    }
};

// A temporary folder removed with the object.
// Undo takes the document back to `before`, then Redo forward to what it was on the call.
inline ::testing::AssertionResult UndoRedoRoundTrip(ActionsFixture& f, const DocumentLines& before) {
    const DocumentLines after = DescribeDocument(*f.document);
    f.form->UndoActionExecute();
    if (auto undone = SameDocument(before, DescribeDocument(*f.document)); !undone)
        return undone << " (after Undo)";
    f.form->RedoActionExecute();
    if (auto redone = SameDocument(after, DescribeDocument(*f.document)); !redone)
        return redone << " (after Redo)";
    return ::testing::AssertionSuccess();
}

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/quill-actions-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        path = made;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string FixturePath(const std::string& name) {
    return std::string(QUILL_TEST_DATA) + "/editor2/" + name;
}

}  // namespace edtest
