// Matcher: a small regular-expression language compiled into a graph of nodes.
//
// Syntax: ^ first and $ last anchor the pattern, | alternates, ( ) groups, ? * + repeat one
// atom or group, . is any byte, [..] and [^..] are byte sets with ranges, \c is c itself.
// Bytes are unsigned and matching is exact. Match answers yes or no only.
//
// Matching simulates the graph one text position at a time over a set of node indexes, in
// which each node appears at most once: time is linear in text length times graph size,
// whatever the pattern. Match shares no state between calls and takes no lock, so one
// matcher serves any number of threads; Compile and Union must not run while others match.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pernoly {

// The platform's invalid-argument code, answered for a pattern with a syntax error.
inline constexpr uint32_t kMatcherInvalidArgument = 0x80070057u;

// A node of the graph. Successors index the graph's array: -1 none, 0 the final node (while
// a fragment is built, 0 marks an exit of the fragment).
class MatchNode {
public:
    enum class Kind { Final, Token, Any, Class, Empty, End };
    virtual ~MatchNode() = default;
    virtual std::unique_ptr<MatchNode> Clone() const = 0;
    virtual Kind GetKind() const = 0;
    // True when a consuming node (token, any, class) accepts the byte; others accept none.
    virtual bool Step(unsigned char) const { return false; }
    // Final answers a match at the end of the text; End passes on there; others stop.
    virtual bool AtEnd() const { return false; }
    virtual std::string Dump() const = 0;

    int m_next1 = 0;
    int m_next2 = -1;
};

class MatchNodeFINAL final : public MatchNode {
public:
    std::unique_ptr<MatchNode> Clone() const override { return std::make_unique<MatchNodeFINAL>(*this); }
    Kind GetKind() const override { return Kind::Final; }
    bool AtEnd() const override { return true; }
    std::string Dump() const override;
};

class MatchNodeTOK final : public MatchNode {
public:
    explicit MatchNodeTOK(unsigned char byte) : m_byte(byte) {}
    std::unique_ptr<MatchNode> Clone() const override { return std::make_unique<MatchNodeTOK>(*this); }
    Kind GetKind() const override { return Kind::Token; }
    bool Step(unsigned char b) const override { return b == m_byte; }
    std::string Dump() const override;
    unsigned char m_byte;
};

class MatchNodeANY final : public MatchNode {
public:
    std::unique_ptr<MatchNode> Clone() const override { return std::make_unique<MatchNodeANY>(*this); }
    Kind GetKind() const override { return Kind::Any; }
    bool Step(unsigned char) const override { return true; }
    std::string Dump() const override;
};

class MatchNodeCLASS final : public MatchNode {
public:
    std::unique_ptr<MatchNode> Clone() const override { return std::make_unique<MatchNodeCLASS>(*this); }
    Kind GetKind() const override { return Kind::Class; }
    bool Step(unsigned char b) const override { return m_members[b] != m_negate; }
    void AddRange(unsigned char from, unsigned char to);
    std::string Dump() const override;
    bool m_members[256] = {};
    bool m_negate = false;
};

// An empty move: both successors are taken for the same byte.
class MatchNodeMT final : public MatchNode {
public:
    MatchNodeMT(int next1, int next2) {
        m_next1 = next1;
        m_next2 = next2;
    }
    std::unique_ptr<MatchNode> Clone() const override { return std::make_unique<MatchNodeMT>(*this); }
    Kind GetKind() const override { return Kind::Empty; }
    std::string Dump() const override;
};

// The end anchor: passes on only where the text has ended.
class MatchNodeEND final : public MatchNode {
public:
    std::unique_ptr<MatchNode> Clone() const override { return std::make_unique<MatchNodeEND>(*this); }
    Kind GetKind() const override { return Kind::End; }
    bool AtEnd() const override { return true; }
    std::string Dump() const override;
};

// Entry 0 is always the final node; an empty graph has only that entry and start 0.
class MatchGraph {
public:
    MatchGraph();
    MatchGraph(const MatchGraph& other);
    MatchGraph& operator=(const MatchGraph& other);

    static MatchGraph FromLiteral(std::string_view text);

    bool IsEmpty() const { return m_nodes.size() == 1; }
    int Start() const { return m_start; }
    size_t Size() const { return m_nodes.size(); }
    const MatchNode& Node(size_t index) const { return *m_nodes[index]; }

    void Append(std::unique_ptr<MatchNode> node);
    void Concat(const MatchGraph& other);
    void Alternate(const MatchGraph& other);
    void Optional();
    void Star();
    void Plus();
    void AppendEnd();
    void PrependAnyLoop();
    void Reset();
    std::string Dump() const;

private:
    int Push(std::unique_ptr<MatchNode> node);
    void RedirectExits(size_t from, size_t to, int target);
    int CloneNodesOf(const MatchGraph& other);  // relocated start of the copied nodes

    int m_start = 0;
    std::vector<std::unique_ptr<MatchNode>> m_nodes;
};

class Matcher {
public:
    Matcher() = default;
    Matcher(const Matcher& other) = default;
    explicit Matcher(MatchGraph graph) : m_graph(std::move(graph)), m_compiled(true) {}
    Matcher& operator=(const Matcher& other) = default;
    virtual ~Matcher() = default;

    // 0 on success; else kMatcherInvalidArgument, an empty graph, not compiled, and through
    // error the offending character's code (-1: the pattern ended where an atom or set
    // member was needed; 0: a ")" was missing).
    uint32_t Compile(std::string_view pattern, int* error = nullptr);
    // length < 0: the text ends at its first zero byte.
    bool Match(const char* text, long length) const;
    bool Match(std::string_view text) const { return Match(text.data(), static_cast<long>(text.size())); }
    bool IsCompiled() const { return m_compiled; }

    // This graph becomes the alternation of itself and the other's; the compiled flag stays.
    void Union(const Matcher& other);
    void Concat(const Matcher& other) { m_graph.Concat(other.m_graph); }
    void Optional() { m_graph.Optional(); }
    void Plus() { m_graph.Plus(); }
    void Star() { m_graph.Star(); }
    void AppendEnd() { m_graph.AppendEnd(); }
    void PrependAnyLoop() { m_graph.PrependAnyLoop(); }
    const MatchGraph& Graph() const { return m_graph; }

private:
    MatchGraph m_graph;
    bool m_compiled = false;
};

// Builds one matcher from a list of user patterns, each matched against the whole text: one
// leading ^ and one trailing unescaped $ written by the user are dropped before the pattern
// is wrapped in ^...$. Every pattern that does not compile is skipped the same way wherever
// it stands; their positions go to rejected. The matcher stays uncompiled (matches nothing)
// when no pattern compiles.
void BuildPatternListMatcher(const std::vector<std::string>& patterns, Matcher& matcher,
                             std::vector<size_t>* rejected = nullptr);

}  // namespace pernoly
