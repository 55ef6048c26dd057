/*
 * Adapts expat's C callbacks to CSAXParser's virtual events. Each static handler gets the object
 * back from expat's user data, turns the C strings into std::string and runs the event inside
 * Guard. A throw is therefore stored in pending_ and the parser stopped, rather than unwinding
 * through expat's frames. InstallHandlers registers every handler and the object as user data, and
 * it has to run again after XML_ParserReset, which clears both. Parse feeds expat int-sized pieces
 * and rethrows a stored exception once expat has returned. It calls OnParseEnd only after a final
 * call that threw nothing. ConvertAttributes builds the attribute list each OnStartElement
 * receives.
 */
#include "document/sax_parser.h"

#include <cstring>
#include <expat.h>
#include <limits>

#include "imagelib/text.h"
#include "platform/message_text.h"

namespace {

// Expat passes null for strings a construct lacks, such as a doctype without a public id. Those
// become empty texts here, so events never receive a null pointer.
std::string Text(const XML_Char* s) { return s ? std::string(s) : std::string(); }
// Character data and default text are not zero-terminated, so the length bounds the copy. A null
// pointer, or a length of zero or less, gives an empty text.
std::string Text(const XML_Char* s, int length) {
    return (s && length > 0) ? std::string(s, std::size_t(length)) : std::string();
}

// userData is the CSAXParser that InstallHandlers gave to XML_SetUserData.
CSAXParser* Self(void* userData) { return static_cast<CSAXParser*>(userData); }

}  // namespace

// Guard skips every event once pending_ is set, so only the first exception reaches here.
// XML_FALSE stops the parser for good rather than suspending it, so XML_Parse returns an error and
// Parse rethrows what is stored.
void CSAXParser::Keep(std::exception_ptr thrown) noexcept {
    pending_ = std::move(thrown);
    if (parser_)
        XML_StopParser(parser_, XML_FALSE);
}

namespace {

// Expat hands the content model to this handler, and the handler must free it. It is freed after
// Guard even when the event threw or was skipped, so OnElementDecl must not keep the pointer.
void XMLCALL ElementDecl(void* u, const XML_Char* name, XML_Content* model) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnElementDecl(Text(name), model); });
    // The model is ours to free, whatever the event did.
    if (model && p->Handle())
        XML_FreeContentModel(p->Handle(), model);
}

void XMLCALL AttlistDecl(void* u, const XML_Char* element, const XML_Char* attribute, const XML_Char* type,
                         const XML_Char* dflt, int required) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnAttlistDecl(Text(element), Text(attribute), Text(type), Text(dflt), required); });
}

void XMLCALL XmlDecl(void* u, const XML_Char* version, const XML_Char* encoding, int standalone) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnXmlDecl(Text(version), Text(encoding), standalone); });
}

// The attribute list is built inside Guard, so a failed text conversion in ConvertAttributes stops
// the parse and is rethrown by Parse, like a throw from the event itself.
void XMLCALL StartElement(void* u, const XML_Char* name, const XML_Char** atts) {
    CSAXParser* p = Self(u);
    p->Guard([&] {
        AttributeList list;
        ConvertAttributes(list, atts);
        p->OnStartElement(Text(name), list);
    });
}

void XMLCALL EndElement(void* u, const XML_Char* name) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnEndElement(Text(name)); });
}

// Expat may split one run of text over several calls, and each piece arrives as its own
// OnCharacterData.
void XMLCALL CharacterData(void* u, const XML_Char* s, int length) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnCharacterData(Text(s, length)); });
}

void XMLCALL ProcessingInstruction(void* u, const XML_Char* target, const XML_Char* data) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnProcessingInstruction(Text(target), Text(data)); });
}

void XMLCALL Comment(void* u, const XML_Char* data) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnComment(Text(data)); });
}

void XMLCALL StartCdata(void* u) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnStartCdata(); });
}

void XMLCALL EndCdata(void* u) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnEndCdata(); });
}

// This handler is installed with XML_SetDefaultHandler rather than the expanding variant.
// References to internal general entities therefore reach OnDefault unexpanded.
void XMLCALL Default(void* u, const XML_Char* s, int length) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnDefault(Text(s, length)); });
}

void XMLCALL StartDoctype(void* u, const XML_Char* name, const XML_Char* sysid, const XML_Char* pubid,
                          int hasInternalSubset) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnStartDoctype(Text(name), Text(sysid), Text(pubid), hasInternalSubset); });
}

void XMLCALL EndDoctype(void* u) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnEndDoctype(); });
}

void XMLCALL EntityDecl(void* u, const XML_Char* name, int isParameter, const XML_Char* value, int valueLength,
                        const XML_Char* base, const XML_Char* systemId, const XML_Char* publicId,
                        const XML_Char* notation) {
    CSAXParser* p = Self(u);
    p->Guard([&] {
        p->OnEntityDecl(Text(name), isParameter, Text(value, valueLength), Text(base), Text(systemId),
                        Text(publicId), Text(notation));
    });
}

void XMLCALL UnparsedEntityDecl(void* u, const XML_Char* name, const XML_Char* base, const XML_Char* systemId,
                                const XML_Char* publicId, const XML_Char* notation) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnUnparsedEntityDecl(Text(name), Text(base), Text(systemId), Text(publicId), Text(notation)); });
}

void XMLCALL NotationDecl(void* u, const XML_Char* name, const XML_Char* base, const XML_Char* systemId,
                          const XML_Char* publicId) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnNotationDecl(Text(name), Text(base), Text(systemId), Text(publicId)); });
}

void XMLCALL StartNamespace(void* u, const XML_Char* prefix, const XML_Char* uri) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnStartNamespace(Text(prefix), Text(uri)); });
}

void XMLCALL EndNamespace(void* u, const XML_Char* prefix) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnEndNamespace(Text(prefix)); });
}

// A zero answer makes expat fail the parse as not standalone. When the event threw, 0 is returned
// whatever result holds, so expat stops at once.
int XMLCALL NotStandalone(void* u) {
    CSAXParser* p = Self(u);
    int result = 0;
    p->Guard([&] { result = p->OnNotStandalone(); });
    return p->Stopped() ? 0 : result;
}

void XMLCALL SkippedEntity(void* u, const XML_Char* name, int isParameter) {
    CSAXParser* p = Self(u);
    p->Guard([&] { p->OnSkippedEntity(Text(name), isParameter); });
}

}  // namespace

// A null encoding leaves expat to take the encoding from the document. Handlers are installed only
// when expat created a parser; otherwise parser_ stays null and every Parse returns 0.
CSAXParser::CSAXParser(const char* encoding, bool create) {
    if (!create)
        return;
    parser_ = XML_ParserCreate(encoding);
    if (parser_)
        InstallHandlers();
}

CSAXParser::~CSAXParser() {
    if (parser_)
        XML_ParserFree(parser_);
    parser_ = nullptr;
}

// Clearing parser_ keeps the destructor from freeing the parser a second time. After Free, Parse
// returns 0, ErrorText reports "no parser" and Reset does nothing.
void CSAXParser::Free() {
    if (parser_)
        XML_ParserFree(parser_);
    parser_ = nullptr;
}

// Nothing is done before the first parse, since a new parser is already fresh. XML_ParserReset
// drops the handlers and user data, so InstallHandlers runs again, including a subclass's override
// because it is virtual.
void CSAXParser::Reset() {
    if (!started_ || !parser_)
        return;
    XML_ParserReset(parser_, nullptr);
    InstallHandlers();
    started_ = false;
}

void CSAXParser::InstallHandlers() {
    if (!parser_)
        return;
    XML_SetUserData(parser_, this);
    XML_SetElementDeclHandler(parser_, ElementDecl);
    XML_SetAttlistDeclHandler(parser_, AttlistDecl);
    XML_SetXmlDeclHandler(parser_, XmlDecl);
    XML_SetElementHandler(parser_, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser_, CharacterData);
    XML_SetProcessingInstructionHandler(parser_, ProcessingInstruction);
    XML_SetCommentHandler(parser_, Comment);
    XML_SetCdataSectionHandler(parser_, StartCdata, EndCdata);
    XML_SetDefaultHandler(parser_, Default);
    XML_SetDoctypeDeclHandler(parser_, StartDoctype, EndDoctype);
    XML_SetEntityDeclHandler(parser_, EntityDecl);
    XML_SetUnparsedEntityDeclHandler(parser_, UnparsedEntityDecl);
    XML_SetNotationDeclHandler(parser_, NotationDecl);
    XML_SetNamespaceDeclHandler(parser_, StartNamespace, EndNamespace);
    XML_SetNotStandaloneHandler(parser_, NotStandalone);
    XML_SetSkippedEntityHandler(parser_, SkippedEntity);
}

// pending_ is cleared first so that an exception from an earlier parse is not rethrown now. The
// do-while runs once even for a zero length, so an empty final call still tells expat the text has
// ended.
int CSAXParser::Parse(const char* data, std::size_t length, bool final) {
    if (!parser_)
        return 0;
    started_ = true;
    pending_ = nullptr;
    int status = 0;
    // expat takes an int length; a longer text goes in pieces.
    constexpr std::size_t kChunk = std::size_t(std::numeric_limits<int>::max()) / 2;
    do {
        // With kChunk = 1073741823, a final 3,000,000,000-byte text goes in as 1073741823,
        // 1073741823 and 852516354 bytes. Only the last piece carries final, because only then is
        // n equal to the remaining length.
        const std::size_t n = length < kChunk ? length : kChunk;
        const bool last = final && n == length;
        status = XML_Parse(parser_, data, int(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK ? 1 : 0;
        data += n;
        length -= n;
    } while (status == 1 && length > 0);
    // The rethrow happens only after XML_Parse has returned, so the exception unwinds through C++
    // frames alone. OnParseEnd is skipped in that case.
    if (pending_) {
        std::exception_ptr thrown = pending_;
        pending_ = nullptr;
        std::rethrow_exception(thrown);
    }
    if (final)
        OnParseEnd(status);
    return status;
}

// Resetting first lets one object parse several whole texts in turn. A null text is parsed as an
// empty final text.
int CSAXParser::Parse(const char* text) {
    Reset();
    return Parse(text, text ? std::strlen(text) : 0, true);
}

std::string CSAXParser::ErrorText() const {
    if (!parser_)
        return "no parser";
    const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(parser_));
    return text ? text : "unknown error";
}

// Without a parser the answer is 0, which is not a real line number, since expat counts lines from
// 1.
std::uint64_t CSAXParser::ErrorLine() const { return parser_ ? XML_GetCurrentLineNumber(parser_) : 0; }

// Each event does nothing by default, so a subclass overrides only the events it needs.
void CSAXParser::OnParseEnd(int) {}
void CSAXParser::OnElementDecl(const std::string&, XML_cp*) {}
void CSAXParser::OnAttlistDecl(const std::string&, const std::string&, const std::string&, const std::string&,
                               int) {}
void CSAXParser::OnXmlDecl(const std::string&, const std::string&, int) {}
void CSAXParser::OnStartElement(const std::string&, const AttributeList&) {}
void CSAXParser::OnEndElement(const std::string&) {}
void CSAXParser::OnCharacterData(const std::string&) {}
void CSAXParser::OnProcessingInstruction(const std::string&, const std::string&) {}
void CSAXParser::OnComment(const std::string&) {}
void CSAXParser::OnStartCdata() {}
void CSAXParser::OnEndCdata() {}
void CSAXParser::OnDefault(const std::string&) {}
void CSAXParser::OnStartDoctype(const std::string&, const std::string&, const std::string&, int) {}
void CSAXParser::OnEndDoctype() {}
void CSAXParser::OnEntityDecl(const std::string&, int, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&) {}
void CSAXParser::OnUnparsedEntityDecl(const std::string&, const std::string&, const std::string&,
                                      const std::string&, const std::string&) {}
void CSAXParser::OnNotationDecl(const std::string&, const std::string&, const std::string&, const std::string&) {}
void CSAXParser::OnStartNamespace(const std::string&, const std::string&) {}
void CSAXParser::OnEndNamespace(const std::string&) {}
int CSAXParser::OnNotStandalone() { return 0; }
void CSAXParser::OnSkippedEntity(const std::string&, int) {}

// Expat's array alternates name and value and ends at a null name. emplace_front puts each new
// pair before the earlier ones, which reverses the tag's order.
void ConvertAttributes(AttributeList& list, const char** attributes) {
    if (!attributes)
        return;
    for (const char** a = attributes; a[0] && a[1]; a += 2) {
        list.emplace_front();
        auto& pair = list.front();
        pair.first = a[0];
        // Plain ASCII comes back from the round trip unchanged: copied straight.
        const char* v = a[1];
        // Subtracting 1 as unsigned maps bytes 1..0x7F to 0..0x7E. Byte 0 wraps to the largest
        // value and 0x80 and above stay at 0x7F or more, so the scan stops at the terminator or
        // the first non-ASCII byte. For example, 'A' (0x41) gives 0x40 and the scan goes on, while
        // 0xE3 gives 0xE2 and it stops.
        while (static_cast<unsigned char>(*v) - 1u < 0x7Fu)
            ++v;
        if (*v == '\0') {
            pair.second.assign(a[1], std::size_t(v - a[1]));
            continue;
        }
        std::u16string wide;
        // A value with any non-ASCII byte goes through a UTF-16 round trip. If either step fails,
        // a MessageText is thrown, which Guard stores when this runs inside StartElement.
        if (!quill::ToWideString(wide, a[1], true) || !quill::ToMultiByteString(pair.second, wide, false))
            throw MessageText("文字コードの変換に失敗しました");
    }
}
