// One expat parser as a class with one virtual operation per parser event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "document/attribute_list.h"

struct XML_ParserStruct;
struct XML_cp;

class CSAXParser {
public:
    // create false leaves the object without a parser (every parse then fails).
    explicit CSAXParser(const char* encoding = nullptr, bool create = true);
    CSAXParser(const CSAXParser&) = delete;
    CSAXParser& operator=(const CSAXParser&) = delete;
    virtual ~CSAXParser();

    virtual void Free();
    // Restores a fresh parser with the same handlers once a parse has run.
    virtual void Reset();
    virtual void InstallHandlers();

    // 1 on success, 0 on an error. An exception thrown by an event stops the parser
    // inside expat and is rethrown here once expat has returned.
    int Parse(const char* data, std::size_t length, bool final);
    // Resets, then parses the text up to its first zero byte in one final call.
    int Parse(const char* text);

    // After a failed parse: expat's error text, and the line it stopped on (from 1).
    std::string ErrorText() const;
    std::uint64_t ErrorLine() const;

    // Events; every one is empty here. Texts are the parser's UTF-8 bytes; absent
    // strings arrive as empty texts.
    virtual void OnParseEnd(int status);
    // The model is freed once the event returns.
    virtual void OnElementDecl(const std::string& name, XML_cp* model);
    virtual void OnAttlistDecl(const std::string& elementName, const std::string& attributeName,
                               const std::string& attributeType, const std::string& defaultValue, int required);
    virtual void OnXmlDecl(const std::string& version, const std::string& encoding, int standalone);
    virtual void OnStartElement(const std::string& name, const AttributeList& attributes);
    virtual void OnEndElement(const std::string& name);
    virtual void OnCharacterData(const std::string& text);
    virtual void OnProcessingInstruction(const std::string& target, const std::string& data);
    virtual void OnComment(const std::string& text);
    virtual void OnStartCdata();
    virtual void OnEndCdata();
    virtual void OnDefault(const std::string& text);
    virtual void OnStartDoctype(const std::string& name, const std::string& systemId, const std::string& publicId,
                                int hasInternalSubset);
    virtual void OnEndDoctype();
    virtual void OnEntityDecl(const std::string& name, int isParameterEntity, const std::string& value,
                              const std::string& base, const std::string& systemId, const std::string& publicId,
                              const std::string& notationName);
    virtual void OnUnparsedEntityDecl(const std::string& name, const std::string& base, const std::string& systemId,
                                      const std::string& publicId, const std::string& notationName);
    virtual void OnNotationDecl(const std::string& name, const std::string& base, const std::string& systemId,
                                const std::string& publicId);
    virtual void OnStartNamespace(const std::string& prefix, const std::string& uri);
    virtual void OnEndNamespace(const std::string& prefix);
    // 0 makes a document that is not standalone an error.
    virtual int OnNotStandalone();
    virtual void OnSkippedEntity(const std::string& name, int isParameterEntity);

    // For the static handlers: runs an event unless one has already thrown; a throw is
    // kept and the parser stopped, so no exception crosses expat's C frames.
    template <typename F>
    void Guard(F&& event) noexcept {
        if (pending_)
            return;
        try {
            event();
        } catch (...) {
            Keep(std::current_exception());
        }
    }
    bool Stopped() const { return pending_ != nullptr; }
    XML_ParserStruct* Handle() const { return parser_; }

protected:
    XML_ParserStruct* parser_ = nullptr;
    bool started_ = false;

private:
    // Keeps the first exception of an event and stops the parser.
    void Keep(std::exception_ptr thrown) noexcept;

    std::exception_ptr pending_;
};

// Fills the list from expat's name/value array, the tag's last attribute first; the
// values pass through the text conversion, whose failure throws the message text.
void ConvertAttributes(AttributeList& list, const char** attributes);
