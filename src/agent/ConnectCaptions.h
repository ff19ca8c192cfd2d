#pragma once
// Captions of the connection windows in both languages, as plain data so a test
// can compare every captioned control with the table.

#include <QString>

#include <span>

namespace zelmora {

struct CaptionPair {
    const char* control; // object name of the captioned control
    const char* english;
    const char* russian; // UTF-8 source text
};

QString captionText(const CaptionPair& pair, bool russian);

// TFormConnect: every caption that changes with the language ("CD-ROM" and the
// "Computer - " window caption are the same in both and are not listed).
std::span<const CaptionPair> formConnectCaptions();
// TFormZastav (the window caption "Connect" is the same in both languages).
std::span<const CaptionPair> formZastavCaptions();
// TFormPas (the window caption "Password" and "Ok" are the same in both).
std::span<const CaptionPair> formPasCaptions();
// TFormWaitCom.
std::span<const CaptionPair> formWaitComCaptions();

// Texts that are the same in both languages.
inline constexpr const char* kComputerCaptionPrefix = "Computer - ";
inline constexpr const char* kRadioCdCaption = "CD-ROM";
inline constexpr const char* kZastavCaption = "Connect";
inline constexpr const char* kPasCaption = "Password";
inline constexpr const char* kPasOkCaption = "Ok";

} // namespace zelmora
