// The two records of the key-phrase engine: StopMemory (every word list, built once and then
// only read) and DocumentMemory (the state of one document). Fields keep the engine's order.
#pragma once

#include "extractor/KxArena.h"
#include "extractor/KxHash.h"
#include "extractor/KxList.h"
#include "extractor/KxString.h"

namespace pernoly {

// Language and character-code identifiers.
enum KxLanguage : int { kKxAutomatic = 0, kKxEnglish = 1, kKxFrench = 2, kKxJapanese = 3, kKxGerman = 4 };
enum KxCharCode : int { kKxAnsi = 0, kKxCp437 = 1, kKxUcs2 = 2, kKxShiftJis = 3, kKxJis = 4, kKxEuc = 5 };
using LanguageID = int;
using CharCodeID = int;

// One row of a tuned parameter table, as loaded into a document.
struct KxParamRow {
    int OutputCount;
    int TopWordCount;
    double TwoWordWeight;
    double ThreeWordWeight;
    double MinLengthRatio;
    int FreeCount;
    int EarlyPosition;
    int LatePosition;
    double EarlyWeight;
    double LateWeight;
    int StemLength;
    int RejectAllTitle;
};

// The Japanese parameter block of one document.
struct KxJapaneseParams {
    int Keep;
    int KanjiRun, KatakanaRun, LatinRun;
    int TopCount;
    double MarkedBonus;
    int MarkFlags;
    int EarlyLimit, LateLimit;
    double EarlyFactor, LateFactor;
    double KanjiFactor, KatakanaFactor, MixedFactor, LatinFactor;
    double KanjiBase;
    int KanjiLength;
    double KanjiSlope;
    double KatakanaBase;
    int KatakanaLength;
    double KatakanaSlope;
    double MixedBase;
    int MixedLength;
    double MixedSlope;
    int LatinLength;
    double LatinSlope;
};

// State of the Japanese converters, carried across buffers.
struct KxJisState {
    int LeadHeld;
    unsigned char LeadByte;
    int BytesHeld;
    unsigned char Held[2];
    int TwoByteMode;
    int KatakanaMode;
    int BigEndian;
};

struct StopMemory {
    KxHashTable EntityTable;
    KxHashTable MailHeaderTable;
    KxHashTable EnglishStopPhrases;
    KxHashTable EnglishStopWords;
    KxHashTable EnglishVerbs;
    KxHashTable FrenchStopPhrases;
    KxHashTable FrenchStopWords;
    KxHashTable FrenchArticles;
    KxHashTable FrenchPronouns;
    KxHashTable FrenchVerbs;
    KxHashTableUcs2 JapaneseStopPhrases;
    KxHashTableUcs2 JapaneseTimeWords;
    int JapaneseTimeWordLength;
    KxHashTableUcs2 JapaneseNumerals;
    KxHashTableUcs2 JapaneseCounters;
    int JapaneseCounterLength;
    KxHashTable GermanStopWords;
    KxHashTable GermanStopPhrases;
    KxHashTable GermanVerbs;
    KxHashTable GermanAdjectiveEndings;
};

struct DocumentMemory {
    // HTML filter.
    int InTag;
    int InEntity;
    int InScript;
    int InNoframes;
    int InStyle;
    char TagText[kKxWordBuffer];
    int TagLength;
    int TagOverflow;
    unsigned char PreviousChar;
    const StopMemory* EntityStop;
    int HtmlMode;
    // Document state and results.
    int SelectedCount;
    int LanguageID;
    int DetectedLanguage;
    double PhraseCount;
    int CharCodeID;
    int OutputCharCodeID;
    // E-mail filter.
    char MailLine[1000];
    int MailInHeader;
    int MailLineCount;
    const KxHashTable* MailHeaders;
    int MailQuotedPrintable;
    int MailMode;
    // Candidates.
    KxHashTable CandidateCounts;
    KxHashTable CandidateFirstPositions;
    KxHashTable CandidateForms;
    KxHashTable CandidateForms2;
    KxList CandidateList;
    KxList PhraseList;
    KxList ScoreList;
    KxList ReplayList;
    int ReplayPending;
    int WordCount;
    int CountedWords;
    int CandidateCount;
    int CandidateBytes;
    char WordWindow[4][kKxWordBuffer];
    // Which of the window's slots hold the words two back: 0 for slots 0 and 2 (1 and 3 hold
    // the previous words), 1 the other way round. A new word overwrites the oldest in place.
    int WindowTurn;
    unsigned WindowHash[2];  // the hashes of the normalised words, by the slots' turn
    char CarryWord[kKxWordBuffer];
    int AfterLineFeed;
    int GapWidth;
    int PhraseBreak;
    // Per language.
    KxParamRow EnglishRow;
    int EnglishHits;
    KxParamRow FrenchRow;
    int FrenchHits;
    KxJapaneseParams JapaneseParams;
    KxJisState JisState;
    char16_t JapaneseCarry[kKxWordBuffer];
    KxList JapaneseCandidates;
    KxHashTableUcs2 JapaneseCounts;
    KxHashTableUcs2 JapaneseFirstPositions;
    KxHashTableUcs2 JapaneseVerbBalance;
    KxHashTableUcs2 JapaneseMarked;
    KxHashTableUcs2 JapaneseForms;
    KxParamRow GermanRow;
    int GermanHits;
    KxList GermanList;
    int GermanState;
    // Tests only: a parameter row used in place of the tables, and the table row last chosen.
    int RowOverrideSet;
    KxParamRow RowOverride;
    int LastRowIndex;
    // The blocks of the candidate tables and lists: given back all at once, with the document.
    KxArena Arena;
};

}  // namespace pernoly
