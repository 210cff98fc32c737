#pragma once
// The records that carry a printer's consumables between the configuration helpers, the data
// adaptor and the facades. Enumerated values travel as 1-based positions in their schema lists
// (ConsumableLabelCodes, ConsumableState, ...); 0 means absent unless a field says otherwise.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

// Colour bits shared by the product-usage MarkerColor values and the consumable label codes.
typedef uint32_t MarkerColorFlags;

// What is known of one colour of a supply: the persistent marker states of the supply and of the
// printhead, and what the product-usage resource counts for that colour.
struct PersistentMarkerFlags {
    int32_t Color = 0;  // ConsumableLabelCodes position; the key
    bool PrintheadMarked = false;
    bool SupplyMarked = false;
    bool PrintheadNonOrv = false;
    bool SupplyNonOrv = false;
    double InkUsedMilliliters = 0.0;
    int32_t PagesRemainingSymbol = 0;  // ApproximatePagesRemainingSymbol position
    int32_t EstimatedPagesRemaining = 0;
};

struct SupportedSelectability {
    std::wstring SelectabilityNumber;
    int32_t UsageType = 0;  // ConsumableUsageType position
};

// A calendar date; the time parts stay 0.
struct ConsumableDate {
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t Day = 0;
};

const uint32_t kCapacityUnknown = 0xFFFFFFFF;
const int32_t kColorNotRecognised = 31;
const int32_t kStateNotRecognised = 60;

// One consumable of the printer.
struct InkSupplyInfo {
    int32_t ConsumableType = 0;   // ConsumableTypeEnum position
    int32_t ConsumableState = 0;  // ConsumableState position, 60 when not recognised
    int32_t Color = 0;            // ConsumableLabelCodes position, 31 when not recognised
    int32_t IconShape = 0;
    int32_t IconRotation = 0;
    uint32_t IconFillColor = 0xFFFFFFFF;  // red + green * 0x100 + blue * 0x10000
    uint32_t IconOutlineColor = 0xFFFFFFFF;
    uint32_t IconBackgroundColor = 0xFFFFFFFF;
    uint32_t IconTextColor = 0xFFFFFFFF;
    std::wstring IconLabel;
    std::wstring FamilyName;
    int32_t Brand = 0;  // BrandOptions position
    std::wstring ProductNumber;
    std::wstring SerialNumber;
    std::wstring ConsumableId;
    bool IsIntroductory = false;
    int32_t StationNumber = -1;
    std::wstring Station;
    bool NeedsAcknowledgement = false;
    std::vector<SupportedSelectability> SupportedSelectabilities;
    std::wstring SelectabilityNumber;
    uint32_t CapacityMicroliters = 0;  // kCapacityUnknown when the printer does not tell
    uint32_t PercentRemaining = 0;
    uint32_t ReservePercentRemaining = 0;
    bool LevelUnknown = false;
    ConsumableDate ExpirationDate;
    std::vector<PersistentMarkerFlags> PersistentStates;
    std::vector<PersistentMarkerFlags> OrvInkUsage;  // Color and InkUsedMilliliters only
    int32_t SupportMessageType = 0;
    int32_t SupportMessageValue = 0;
    int32_t SupportMessageAction = 0;
    int32_t IsSubscription = -1;  // 1, 0, or -1 when the printer does not tell
    int32_t IsTrial = -1;
    int32_t IsSetup = -1;
    bool IsRefilled = false;
};

struct InkSupplyList {
    int32_t SubscriptionLevel = 0;
    std::vector<InkSupplyInfo> Supplies;
};

// A consumable that waits for an answer: kind 1 on its state, kind 2 on a support message.
struct PendingConsumableAction {
    int32_t Color = 0;
    int32_t ConsumableState = 0;
    std::set<int32_t> SupportedActions;  // ConsumableStateAction positions
    int32_t DefaultAction = 0;
    int32_t Kind = 0;
    int32_t Reserved = 0;  // free for the caller
};

// One answer to a pending action.
struct ConsumableActionAcknowledgment {
    int32_t Color = 0;               // 1..30
    int32_t ConsumableState = 0;     // 1..59
    int32_t SelectedAction = 0;      // 1..5
    int32_t Kind = 0;                // 1 or 2; any other kind writes the label code only
    int32_t SupportMessageType = 0;  // 1..6, kind 2
};

// The printer's ink subscription as the data adaptor gathers it from several resources.
struct InkSubscriptionInfo {
    std::wstring ConnectionState;  // the cloud connection's state text
    int64_t CurrentSequenceNumber = 0;
    int64_t EffectiveOutOfPages = 0;
    int64_t LastConnectionSequenceNumber = 0;
    ConsumableDate LastConnectionDate;
    ConsumableDate LastReceivedDate;
    bool OutOfPagesExtensionAvailable = false;
    int32_t PageCount = 0;
    int64_t SubscriptionPageCount = 0;
    int32_t PagesPerPeriodCount = 0;
    std::vector<int32_t> SupplyColors;
    std::vector<int32_t> SupplySubscriptionValues;  // each supply's IsSubscription, in step
};

} // namespace KvDeviceModel
