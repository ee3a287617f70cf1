// The Measurement Protocol parameters the analytics client knows: their wire names and value types.
#pragma once

namespace GoogleAnalytics {

enum PARAM {
    PARAM_V = 0, PARAM_TID, PARAM_AIP, PARAM_QT, PARAM_Z, PARAM_CID, PARAM_UID, PARAM_SC, PARAM_UIP,
    PARAM_UA, PARAM_DR, PARAM_CN, PARAM_CS, PARAM_CM, PARAM_CK, PARAM_CC, PARAM_CI, PARAM_GCLID,
    PARAM_DCLID, PARAM_SR, PARAM_VP, PARAM_DE, PARAM_SD, PARAM_UL, PARAM_JE, PARAM_FL, PARAM_T,
    PARAM_NI, PARAM_DL, PARAM_DH, PARAM_DP, PARAM_DT, PARAM_CD, PARAM_LINKID, PARAM_AN, PARAM_AID,
    PARAM_AV, PARAM_AIID, PARAM_EC, PARAM_EA, PARAM_EL, PARAM_EV,
    // Transaction (42-46) and item fields.
    PARAM_TI, PARAM_TA, PARAM_TR, PARAM_TS, PARAM_TT, PARAM_IN, PARAM_IP, PARAM_IQ, PARAM_IC,
    PARAM_IV, PARAM_CU,
    // Enhanced e-commerce products (53-63); the names keep their index patterns literally.
    PARAM_PR_ID, PARAM_PR_NM, PARAM_PR_BR, PARAM_PR_CA, PARAM_PR_VA, PARAM_PR_PR, PARAM_PR_QT,
    PARAM_PR_CC, PARAM_PR_PS, PARAM_PR_CD, PARAM_PR_CM,
    // Product action and its transaction fields (the wire names repeat 42-46, in another order).
    PARAM_PA, PARAM_EC_TI, PARAM_EC_TA, PARAM_EC_TR, PARAM_EC_TT, PARAM_EC_TS, PARAM_TCC, PARAM_PAL,
    PARAM_COS, PARAM_COL,
    // Impression lists (74-83); 79 carries the same wire name as 78.
    PARAM_IL_NM, PARAM_IL_PI_ID, PARAM_IL_PI_NM, PARAM_IL_PI_BR, PARAM_IL_PI_CA, PARAM_IL_PI_VA,
    PARAM_IL_PI_PS, PARAM_IL_PI_PR, PARAM_IL_PI_CD, PARAM_IL_PI_CM,
    PARAM_PROMO_ID, PARAM_PROMO_NM, PARAM_PROMO_CR, PARAM_PROMO_PS, PARAM_PROMOA,
    PARAM_SN, PARAM_SA, PARAM_ST,
    PARAM_UTC, PARAM_UTV, PARAM_UTT, PARAM_UTL,
    PARAM_PLT, PARAM_DNS, PARAM_PDT, PARAM_RRT, PARAM_TCP, PARAM_SRT, PARAM_DIT, PARAM_CLT,
    PARAM_EXD, PARAM_EXF,
    PARAM_CD_INDEX, PARAM_CM_INDEX, PARAM_XID, PARAM_XVAR,
    PARAM_COUNT
};

static_assert(PARAM_COUNT == 110, "the client knows 110 parameters");

// Value type of a parameter.
enum PARAM_TYPE { PARAM_TYPE_TEXT = 0, PARAM_TYPE_INTEGER = 1, PARAM_TYPE_CURRENCY = 2, PARAM_TYPE_BOOLEAN = 3 };

extern const char* const PARAMNAME_MAP[PARAM_COUNT];
extern const int PARAMTYPE_MAP[PARAM_COUNT];

// The type of a parameter; text for a value outside the enumeration.
int GetParamType(PARAM param);

}  // namespace GoogleAnalytics
