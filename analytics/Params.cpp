#include "Params.h"

namespace GoogleAnalytics {

const char* const PARAMNAME_MAP[PARAM_COUNT] = {
    "v", "tid", "aip", "qt", "z", "cid", "uid", "sc", "uip", "ua", "dr", "cn", "cs", "cm", "ck", "cc",
    "ci", "gclid", "dclid", "sr", "vp", "de", "sd", "ul", "je", "fl", "t", "ni", "dl", "dh", "dp",
    "dt", "cd", "linkid", "an", "aid", "av", "aiid", "ec", "ea", "el", "ev", "ti", "ta", "tr", "ts",
    "tt", "in", "ip", "iq", "ic", "iv", "cu", "pr[\\d+]id", "pr[\\d+]nm", "pr[\\d+]br", "pr[\\d+]ca",
    "pr[\\d+]va", "pr[\\d+]pr", "pr[\\d+]qt", "pr[\\d+]cc", "pr[\\d+]ps", "pr[\\d+]cd[index]",
    "pr[\\d+]cm[index]", "pa", "ti", "ta", "tr", "tt", "ts", "tcc", "pal", "cos", "col",
    "il[\\d+]nm", "il[\\d+]pi[\\d+]id", "il[\\d+]pi[\\d+]nm", "il[\\d+]pi[\\d+]br",
    "il[\\d+]pi[\\d+]ca", "il[\\d+]pi[\\d+]ca", "il[\\d+]pi[\\d+]ps", "il[\\d+]pi[\\d+]pr",
    "il[\\d+]pi[\\d+]cd[index]", "il[\\d+]pi[\\d+]cm", "promo[\\d+]id", "promo[\\d+]nm",
    "promo[\\d+]cr", "promo[\\d+]ps", "promoa", "sn", "sa", "st", "utc", "utv", "utt", "utl", "plt",
    "dns", "pdt", "rrt", "tcp", "srt", "dit", "clt", "exd", "exf", "cd[1-9][0-9]*", "cm[1-9][0-9]*",
    "xid", "xvar",
};

namespace {
constexpr int T = PARAM_TYPE_TEXT;
constexpr int I = PARAM_TYPE_INTEGER;
constexpr int C = PARAM_TYPE_CURRENCY;
constexpr int B = PARAM_TYPE_BOOLEAN;
}  // namespace

const int PARAMTYPE_MAP[PARAM_COUNT] = {
    T, T, B, I, T, T, T, T,  // v tid aip qt z cid uid sc
    T, T, T, T, T, T, T, T,  // uip ua dr cn cs cm ck cc
    T, T, T, T, T, T, T, T,  // ci gclid dclid sr vp de sd ul
    B, T, T, B, T, T, T, T,  // je fl t ni dl dh dp dt
    T, T, T, T, T, T, T, T,  // cd linkid an aid av aiid ec ea
    T, I, T, T, C, C, C, T,  // el ev ti ta tr ts tt in
    C, I, T, T, T, T, T, T,  // ip iq ic iv cu pr[\d+]id pr[\d+]nm pr[\d+]br
    T, T, C, I, T, I, T, I,  // pr[\d+]ca pr[\d+]va pr[\d+]pr pr[\d+]qt pr[\d+]cc pr[\d+]ps pr[\d+]cd[index] pr[\d+]cm[index]
    T, T, T, C, C, C, T, T,  // pa ti ta tr tt ts tcc pal
    I, T, T, T, T, T, T, T,  // cos col il[\d+]nm il[\d+]pi[\d+]id il[\d+]pi[\d+]nm il[\d+]pi[\d+]br il[\d+]pi[\d+]ca il[\d+]pi[\d+]ca
    I, C, T, I, T, T, T, T,  // il[\d+]pi[\d+]ps il[\d+]pi[\d+]pr il[\d+]pi[\d+]cd[index] il[\d+]pi[\d+]cm promo[\d+]id promo[\d+]nm promo[\d+]cr promo[\d+]ps
    T, T, T, T, T, T, I, T,  // promoa sn sa st utc utv utt utl
    I, I, I, I, I, I, I, I,  // plt dns pdt rrt tcp srt dit clt
    T, B, T, I, T, I,  // exd exf cd[1-9][0-9]* cm[1-9][0-9]* xid xvar
};

int GetParamType(PARAM param) {
    if (param < 0 || param >= PARAM_COUNT) return PARAM_TYPE_TEXT;
    return PARAMTYPE_MAP[param];
}

}  // namespace GoogleAnalytics
