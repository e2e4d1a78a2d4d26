#pragma once
// libxml2 prints some of its errors on stderr whatever the parser is told
// (the encoding converters go to the thread's generic handlers). Readers of
// our files hold a QuietLibxml while they parse; their own messages say what
// was wrong.

#include <libxml/xmlerror.h>

namespace petri {

inline void ignoreXmlError(void*, xmlErrorPtr) {}
inline void ignoreXmlMessage(void*, const char*, ...) {}

class QuietLibxml
{
public:
    QuietLibxml()
        : m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext),
          m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignoreXmlMessage);
        xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
    }
    ~QuietLibxml()
    {
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
};

} // namespace petri
