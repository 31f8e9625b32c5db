#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "commands/FileActions.h"
#include "commands/UserPrompts.h"

// Records every message and question and answers from a script.
class CFakePrompts : public CUserPrompts {
public:
    std::vector<std::string> m_texts;           // every text, in order
    std::deque<EAnswer> m_answers;              // answers to questions, first one first
    EAnswer m_defaultAnswer = EAnswer::Cancel;  // when the script has run out
    // Answers to the delete options, first one first; none left is a Cancel.
    std::deque<SDeleteOptions> m_deleteOptions;
    // Called with each text once it is recorded, as if while its box is shown.
    std::function<void(const std::string&)> m_onShow;

    void Message(const std::string& text) override { Record(text); }
    bool YesNo(const std::string& text) override { return Next(text) == EAnswer::Yes; }
    EAnswer YesNoCancel(const std::string& text, EAnswer /*byDefault*/ = EAnswer::Yes) override {
        return Next(text);
    }
    bool AskDeleteOptions(SDeleteOptions& options) override {
        Record("(delete options)");
        if (m_deleteOptions.empty()) {
            return false;
        }
        options = m_deleteOptions.front();
        m_deleteOptions.pop_front();
        return true;
    }

protected:
    virtual void Record(const std::string& text) {
        m_texts.push_back(text);
        if (m_onShow) {
            m_onShow(text);
        }
    }

private:
    EAnswer Next(const std::string& text) {
        Record(text);
        if (m_answers.empty()) {
            return m_defaultAnswer;
        }
        const EAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
};

// Records what would have been done to files on disk, and does none of it.
class CFakeFileActions final : public CFileActions {
public:
    std::vector<std::string> m_existing;  // paths that exist
    std::vector<std::string> m_calls;     // "trash PATH", "delete PATH", "open PATH", "show PATH"
    bool m_bSucceed = true;               // what trash and delete report
    bool m_bOpens = true;                 // what open reports
    bool m_bShows = true;                 // what showing in the folder reports

    bool Exists(const std::string& path) override {
        return std::find(m_existing.begin(), m_existing.end(), path) != m_existing.end();
    }
    bool MoveToTrash(const std::string& path) override { return Call("trash ", path); }
    bool Delete(const std::string& path) override { return Call("delete ", path); }
    bool Open(const std::string& path) override { return Call("open ", path) && m_bOpens; }
    // Answers at once, as if the file manager had answered already.
    void ShowInFolder(const std::string& path, std::function<void(bool)> done) override {
        (void)Call("show ", path);
        done(m_bShows);
    }

private:
    bool Call(const char* what, const std::string& path) {
        m_calls.push_back(what + path);
        return m_bSucceed;
    }
};
