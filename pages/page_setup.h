#pragma once
// Small helpers of the pages' initialisation.
#include "toolkit/controls.h"

// Gives `spin` its buddy (nullptr: the one it took by itself), its range and
// its start position, in that order.
inline void InitSpin(toolkit::UpDown* spin, toolkit::Edit* buddy, int lower, int upper, int position) {
    if (spin == nullptr) return;
    if (buddy != nullptr) spin->SetBuddy(buddy);
    spin->SetRange32(lower, upper);
    spin->SetPos32(position);
}

// The same with the 16-bit range request.
inline void InitSpin(toolkit::UpDown* spin, toolkit::Edit* buddy, int16_t lower, int16_t upper, int position,
                     void (toolkit::UpDown::*setRange)(int16_t, int16_t)) {
    if (spin == nullptr) return;
    if (buddy != nullptr) spin->SetBuddy(buddy);
    (spin->*setRange)(lower, upper);
    spin->SetPos32(position);
}

// The channel list's selection as the line carries it: the index plus "0".
inline char ChannelDigit(const toolkit::ComboBox* channel) {
    return static_cast<char>('0' + (channel != nullptr && channel->GetCurSel() > 0 ? channel->GetCurSel() : 0));
}
