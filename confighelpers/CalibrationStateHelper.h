#pragma once
// What a calibration job (pen alignment, scan calibration) reads from or builds for its session on
// the printer: the job's state and the calibration state inside the job document, the session
// URI, the printer's own calibration-state resource, the command that sets a calibration state,
// and for manual alignment the patterns on offer and the document that sends the user's choices.
// Each job keeps one helper for its life; the helper keeps no session state (the job passes the
// job and session URIs on every call). The Scan twins serve the scan calibration and behave as
// their namesakes.
#include "documents/ManifestInformation.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>
#include <vector>

#include "documents/SchemaEnumeration.h"
#include "documents/XmlDocumentCache.h"
#include "io/httpclient/HttpClient.h"
#include "schemas/config/KvConfigXml.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

// Positions of cal:CalibrationState.
enum CalibrationState : int32_t {
    CalibrationState_Unknown = 0,
    CalibrationState_CalibrationRequired = 1,
    CalibrationState_Printing = 2,
    CalibrationState_ScanRequested = 3,
    CalibrationState_ParmsRequested = 4,
    CalibrationState_ScanError = 5,
    CalibrationState_Scanning = 6,
    CalibrationState_CalibrationValid = 7,
};

// -1, -1 and empty mean "not given".
struct CalibrationIdentifier {
    int32_t Id = -1;
    int32_t StringId = -1;
    std::wstring EnglishString;
};

struct ManualSupportedPattern {
    CalibrationIdentifier Identifier;
    std::vector<CalibrationIdentifier> Choices;  // in document order
    CalibrationIdentifier SelectedChoice;        // filled by the caller
};

class CConfigDataAdaptorCalibrationStateHelper {
public:
    // Keeps a reference on the cache and on the client (either may be null) and a copy of the
    // calibration manifest's descriptions.
    CConfigDataAdaptorCalibrationStateHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client,
                                             const CManifestInformation& calibrationManifest);
    virtual ~CConfigDataAdaptorCalibrationStateHelper();
    CConfigDataAdaptorCalibrationStateHelper(const CConfigDataAdaptorCalibrationStateHelper&) = delete;
    CConfigDataAdaptorCalibrationStateHelper& operator=(const CConfigDataAdaptorCalibrationStateHelper&) = delete;

    // The job's state, the calibration state in it and the session URI; all zero or empty when
    // the printer answers with no job document.
    HRESULT GetCalibrationInfo(const std::wstring& jobUri, int32_t& jobState, int32_t& calibrationState,
                               std::wstring& sessionUri);
    HRESULT GetScanCalibrationInfo(const std::wstring& jobUri, int32_t& jobState, int32_t& calibrationState,
                                   std::wstring& sessionUri);
    // The calibration state inside a job document.
    HRESULT GetCalibrationState(IXmlDocument* job, int32_t& calibrationState);
    HRESULT GetScanCalibrationState(IXmlDocument* job, int32_t& calibrationState);
    // The printer's calibration-state resource; a text not known reads as state 0.
    HRESULT GetCalibrationState(int32_t& calibrationState, KvUtils::CProgressAggregator* progress);
    HRESULT GetScanCalibrationState(int32_t& calibrationState, KvUtils::CProgressAggregator* progress);
    HRESULT GetSessionURI(IXmlDocument* job, std::wstring& sessionUri);
    HRESULT EvaluateJobState(IXmlDocument* job, int32_t& jobState);
    // A new cal:CalibrationState document with the state at the position (1..7); the document is
    // handed out also when the position is outside (E_INVALIDARG, empty text).
    HRESULT GetCalibrationStateCmd(uint32_t position, IXmlDocument** document);
    HRESULT GetScanCalibrationStateCmd(uint32_t position, IXmlDocument** document);
    // Appends the session's patterns to patterns (not cleared first).
    HRESULT GetManualSupportedPatterns(const std::wstring& sessionUri, std::vector<ManualSupportedPattern>& patterns,
                                       KvUtils::CProgressAggregator* progress);
    HRESULT SetManualSelectedPatterns(const std::wstring& sessionUri, const std::vector<ManualSupportedPattern>& patterns,
                                      KvUtils::CProgressAggregator* progress);

private:
    HRESULT GetInfo(const CSchemaEnumeration& states, const wchar_t* operation, const std::wstring& jobUri,
                    int32_t& jobState, int32_t& calibrationState, std::wstring& sessionUri);
    HRESULT StateInJob(const CSchemaEnumeration& states, const wchar_t* operation, IXmlDocument* job,
                       int32_t& calibrationState);
    HRESULT StateResource(const CSchemaEnumeration& states, int32_t& calibrationState,
                          KvUtils::CProgressAggregator* progress);
    HRESULT StateCommand(const CSchemaEnumeration& states, uint32_t position, IXmlDocument** document);
    HRESULT PatternURI(const std::wstring& type, const std::wstring& sessionUri, std::wstring& uri) const;
    void AppendPattern(const KvConfigXml::CSupportedPatternType& element, std::vector<ManualSupportedPattern>& patterns,
                       HRESULT& hr);

    static KvConfigXml::CCalibrationStateType AccessCalibrationState(IXmlDocument* document);
    static KvConfigXml::CCalibrationStateAccessType AccessCalibrationStateAccess(IXmlDocument* job);
    static HRESULT ParseIdentifier(const KvConfigXml::CIdentifierType& element, CalibrationIdentifier& identifier);

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
    CSchemaEnumeration m_CalibrationState;
    CSchemaEnumeration m_ScanCalibrationState;
    CManifestInformation m_CalibrationManifest;
};

} // namespace KvDeviceModel
