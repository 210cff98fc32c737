#pragma once
// A device job that represents a running calibration (pen alignment, scan calibration) carries,
// after the job's own elements, a cal:CalibrationStateAccess element: the calibration state and the
// link to the calibration session. The job schema leaves that place open (xs:any), so the
// generated job class does not know the element; CJobWithXsAnyElement finds it by its local name,
// whatever prefix the printer gave it, and offers it in its own generated class.
#include "documents/ResourceMap.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>

#include "schemas/config/KvConfigXml.h"
#include "schemas/vedra/KvVedraXml.h"

namespace KvDeviceModel {

template <class T>
class CJobWithXsAnyElement : public KvVedraXml::jobs::CJob {
public:
    CJobWithXsAnyElement(const KvVedraXml::jobs::CJob& job, const std::wstring& elementName)
        : KvVedraXml::jobs::CJob(job.GetNode()), m_ElementName(elementName)
    {
        StripNamespacePrefix(m_ElementName);
    }
    virtual ~CJobWithXsAnyElement() {}

    // Looks for the element among the job's element children from position start (0-based) on;
    // S_OK when it is there (found now or before), E_FAIL when not. Once found it is not searched
    // again. Positions count elements only, so the text between them does not shift the start.
    HRESULT FindChildElement(int32_t start)
    {
        if (!m_ChildElement.GetNode())
            Find(start);
        return m_ChildElement.GetNode() ? S_OK : E_FAIL;
    }
    const T& ChildElement() const { return m_ChildElement; }
    const std::wstring& ElementName() const { return m_ElementName; }

private:
    void Find(int32_t start)
    {
        try {
            int32_t position = 0;
            for (const altova::NodePtr& child : ChildNodesOf(CheckedNode())) {
                if (altova::XmlTree::NodeType(child.Get()) != NODE_ELEMENT)
                    continue;
                if (position++ < start)
                    continue;
                std::wstring name = altova::XmlTree::NodeName(child.Get());
                StripNamespacePrefix(name);
                if (name == m_ElementName) {
                    m_ChildElement = T(child);
                    return;
                }
            }
        } catch (...) {
            // A DOM failure while searching means the element was not found.
            m_ChildElement = T();
        }
    }

    std::wstring m_ElementName;
    T m_ChildElement;
};

class CJobWithCalibrationStateAccessElement : public CJobWithXsAnyElement<KvConfigXml::CCalibrationStateAccessType> {
public:
    explicit CJobWithCalibrationStateAccessElement(const KvVedraXml::jobs::CJob& job)
        : CJobWithXsAnyElement<KvConfigXml::CCalibrationStateAccessType>(job, L"CalibrationStateAccess")
    {
    }
};

} // namespace KvDeviceModel
