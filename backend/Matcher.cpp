/*
 * Compiles a small regular expression into a graph of nodes and runs text through it without
 * backtracking. PatternCompiler reads the pattern by recursive descent, building each piece as its
 * own MatchGraph and joining the pieces. Links are indices into the node vector: node 0 is the
 * final node, a link of 0 is an open exit that a later piece may redirect, and -1 is no link.
 * Matcher::Match follows all possible positions together, byte by byte, and answers true as soon
 * as node 0 is reached. BuildPatternListMatcher merges a list of patterns into one graph, so one
 * pass tests them all.
 */
#include "backend/Matcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/StringTable.h"

namespace pernoly {

std::string MatchNodeFINAL::Dump() const { return "FINAL"; }
std::string MatchNodeTOK::Dump() const {
    return StringPrintf("TOK %u -> %d, %d", unsigned(m_byte), m_next1, m_next2);
}
std::string MatchNodeANY::Dump() const { return StringPrintf("ANY -> %d, %d", m_next1, m_next2); }
std::string MatchNodeMT::Dump() const { return StringPrintf("MT -> %d, %d", m_next1, m_next2); }
std::string MatchNodeEND::Dump() const { return StringPrintf("END -> %d, %d", m_next1, m_next2); }
std::string MatchNodeCLASS::Dump() const {
    int members = 0;
    for (bool m : m_members) members += m ? 1 : 0;
    return StringPrintf("CLASS%s (%d members) -> %d, %d", m_negate ? " not" : "", members, m_next1, m_next2);
}

// The ends may come in either order: z-a adds the same bytes as a-z.
void MatchNodeCLASS::AddRange(unsigned char from, unsigned char to) {
    if (from > to) std::swap(from, to);
    // The counter is wider than a byte; an unsigned char would wrap from 255 to 0 and never pass
    // an end of 255.
    for (unsigned c = from; c <= to; ++c) m_members[c] = true;
}

// ---- graph ----

MatchGraph::MatchGraph() {
    auto final = std::make_unique<MatchNodeFINAL>();
    // The final node leads nowhere; a 0 here would read as an exit to itself.
    final->m_next1 = -1;
    m_nodes.push_back(std::move(final));
}

// Links are indices and each clone keeps its position, so none needs adjusting.
MatchGraph::MatchGraph(const MatchGraph& other) : m_start(other.m_start) {
    m_nodes.reserve(other.m_nodes.size());
    for (const auto& node : other.m_nodes) m_nodes.push_back(node->Clone());
}

MatchGraph& MatchGraph::operator=(const MatchGraph& other) {
    if (this != &other) {
        // Copied in full first, so this graph is still whole if cloning throws.
        MatchGraph copy(other);
        m_start = copy.m_start;
        m_nodes = std::move(copy.m_nodes);
    }
    return *this;
}

MatchGraph MatchGraph::FromLiteral(std::string_view text) {
    MatchGraph graph;
    for (char c : text) graph.Append(std::make_unique<MatchNodeTOK>(static_cast<unsigned char>(c)));
    return graph;
}

int MatchGraph::Push(std::unique_ptr<MatchNode> node) {
    m_nodes.push_back(std::move(node));
    return static_cast<int>(m_nodes.size() - 1);
}

// Closes the open ends of a piece by pointing them at target. Callers start at 1 to leave the
// final node alone, and take the upper bound before pushing nodes whose own exits must stay open.
void MatchGraph::RedirectExits(size_t from, size_t to, int target) {
    for (size_t i = from; i < to; ++i) {
        if (m_nodes[i]->m_next1 == 0) m_nodes[i]->m_next1 = target;
        if (m_nodes[i]->m_next2 == 0) m_nodes[i]->m_next2 = target;
    }
}

// Appends other's nodes except its final node, since both graphs share node 0. With 3 nodes here
// the shift is 2, so other's node 1 becomes node 3; links 0 and -1 keep their meaning and are not
// shifted. Returns other's start in the new numbering.
int MatchGraph::CloneNodesOf(const MatchGraph& other) {
    const int shift = static_cast<int>(m_nodes.size()) - 1;
    auto relocate = [shift](int index) { return index >= 1 ? index + shift : index; };
    for (size_t i = 1; i < other.m_nodes.size(); ++i) {
        auto node = other.m_nodes[i]->Clone();
        node->m_next1 = relocate(node->m_next1);
        node->m_next2 = relocate(node->m_next2);
        m_nodes.push_back(std::move(node));
    }
    return relocate(other.m_start);
}

// The new node lands at index n, so the old exits are pointed there first. For ab, node 1 (a)
// leads to 2, and node 2 (b) keeps the open exit 0.
void MatchGraph::Append(std::unique_ptr<MatchNode> node) {
    node->m_next1 = 0;
    node->m_next2 = -1;
    if (IsEmpty()) {
        m_start = Push(std::move(node));
        return;
    }
    const size_t n = m_nodes.size();
    RedirectExits(1, n, static_cast<int>(n));
    Push(std::move(node));
}

void MatchGraph::Concat(const MatchGraph& other) {
    if (IsEmpty()) {
        *this = other;
        return;
    }
    if (other.IsEmpty()) return;
    const size_t n = m_nodes.size();
    // The target is where CloneNodesOf will put other's start, by the same shift of n - 1.
    RedirectExits(1, n, other.m_start + static_cast<int>(n) - 1);
    CloneNodesOf(other);
}

// An empty side stands for the empty text, so the other side becomes optional. Otherwise a branch
// node leads to both starts, and the exits of both sides stay open.
void MatchGraph::Alternate(const MatchGraph& other) {
    if (IsEmpty()) {
        *this = other;
        Optional();
        return;
    }
    if (other.IsEmpty()) {
        Optional();
        return;
    }
    const int otherStart = CloneNodesOf(other);
    m_start = Push(std::make_unique<MatchNodeMT>(m_start, otherStart));
}

void MatchGraph::Optional() {
    if (IsEmpty()) return;
    // The branch's second link is an open exit past the piece, which the next Append or Concat
    // redirects along with the others.
    m_start = Push(std::make_unique<MatchNodeMT>(m_start, 0));
}

void MatchGraph::Star() {
    if (IsEmpty()) return;
    const size_t n = m_nodes.size();
    const int b = Push(std::make_unique<MatchNodeMT>(m_start, 0));
    const int c = Push(std::make_unique<MatchNodeMT>(b, 0));
    // Only the body's exits, below n, loop back; those of b and c stay open. For a*, node 1 (a)
    // leads to 3, node 3 to 2 or out, and node 2, the start, to 1 or out.
    RedirectExits(1, n, c);
    m_start = b;
}

void MatchGraph::Plus() {
    if (IsEmpty()) return;
    const size_t n = m_nodes.size();
    const int b = Push(std::make_unique<MatchNodeMT>(m_start, 0));
    // The start is unchanged, so the body must be passed once before the branch can repeat or
    // leave. For a+, node 1 (a) leads to 2, and node 2 to 1 or out.
    RedirectExits(1, n, b);
}

void MatchGraph::AppendEnd() { Append(std::make_unique<MatchNodeEND>()); }

// Lets a match begin at any byte: the new start either enters the graph or consumes one byte and
// tries again. The loop has no exit of its own.
void MatchGraph::PrependAnyLoop() {
    if (IsEmpty()) return;
    auto any = std::make_unique<MatchNodeANY>();
    any->m_next1 = m_start;
    any->m_next2 = -1;
    // The two nodes point at each other, so the second link is filled in once m is known. The raw
    // pointer survives the move because the node itself stays where it is on the heap.
    MatchNode* anyNode = any.get();
    const int a = Push(std::move(any));
    const int m = Push(std::make_unique<MatchNodeMT>(m_start, a));
    anyNode->m_next2 = m;
    m_start = m;
}

void MatchGraph::Reset() {
    m_nodes.resize(1);
    m_start = 0;
}

std::string MatchGraph::Dump() const {
    std::string out = StringPrintf("start %d\n", m_start);
    for (size_t i = 0; i < m_nodes.size(); ++i) out += StringPrintf("%zu: ", i) + m_nodes[i]->Dump() + "\n";
    return out;
}

// ---- compiler ----

namespace {

// Thrown to leave the recursive descent at once. The code is the offending byte, 0 for a group
// still open at the end, or -1 when the pattern ends where a character is needed.
struct SyntaxError {
    int code;
};

class PatternCompiler {
public:
    explicit PatternCompiler(std::string_view pattern) : m_text(pattern) {}

    // Both anchors lie outside the alternation, so ^a|b$ anchors both branches. Elsewhere ^ is an
    // ordinary byte, while an unescaped $ outside a class is an error.
    MatchGraph Compile() {
        bool anchored = false;
        if (Peek() == '^') {
            anchored = true;
            ++m_pos;
        }
        MatchGraph graph = Alternation();
        if (Peek() == '$') {
            ++m_pos;
            graph.AppendEnd();
        }
        // Left over here is an unmatched ) or whatever follows the $; a$b fails with the code of
        // b.
        if (!AtEnd()) throw SyntaxError{Peek()};
        if (!anchored) graph.PrependAnyLoop();
        return graph;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The current byte, -1 past the end.
    int Peek() const { return AtEnd() ? -1 : static_cast<unsigned char>(m_text[m_pos]); }

    MatchGraph Alternation() {
        MatchGraph graph = Sequence();
        while (Peek() == '|') {
            ++m_pos;
            graph.Alternate(Sequence());
        }
        return graph;
    }

    MatchGraph Sequence() {
        MatchGraph graph;
        // At least one item is required, so an empty pattern, an empty group and an empty branch
        // as in a| are all errors.
        do {
            MatchGraph item = Item();
            graph.Concat(item);
        } while (!AtEnd() && Peek() != '|' && Peek() != '$' && Peek() != ')');
        return graph;
    }

    MatchGraph Item() {
        MatchGraph item;
        if (Peek() == '(') {
            ++m_pos;
            item = Alternation();
            if (Peek() != ')') throw SyntaxError{AtEnd() ? 0 : Peek()};
            ++m_pos;
        } else {
            item.Append(Atom());
        }
        // Takes one repeat sign at most; in a** the second reaches Atom and is rejected.
        switch (Peek()) {
            case '?': ++m_pos; item.Optional(); break;
            case '*': ++m_pos; item.Star(); break;
            case '+': ++m_pos; item.Plus(); break;
            default: break;
        }
        return item;
    }

    std::unique_ptr<MatchNode> Atom() {
        const int c = Peek();
        switch (c) {
            case -1: throw SyntaxError{-1};
            case '$': case '(': case ')': case '*': case '+': case '?': case '|': throw SyntaxError{c};
            case '.': ++m_pos; return std::make_unique<MatchNodeANY>();
            case '[': ++m_pos; return Class();
            case '\\':
                ++m_pos;
                if (AtEnd()) throw SyntaxError{-1};
                // An escaped byte stands for itself, with no special classes: \d matches the
                // letter d.
                return std::make_unique<MatchNodeTOK>(static_cast<unsigned char>(m_text[m_pos++]));
            default: ++m_pos; return std::make_unique<MatchNodeTOK>(static_cast<unsigned char>(c));
        }
    }

    unsigned char Member() {
        if (AtEnd()) throw SyntaxError{-1};
        if (m_text[m_pos] == '\\') {
            ++m_pos;
            if (AtEnd()) throw SyntaxError{-1};
        }
        return static_cast<unsigned char>(m_text[m_pos++]);
    }

    std::unique_ptr<MatchNode> Class() {
        auto node = std::make_unique<MatchNodeCLASS>();
        if (Peek() == '^') {
            node->m_negate = true;
            ++m_pos;
        }
        for (;;) {
            if (AtEnd()) throw SyntaxError{-1};
            if (Peek() == ']') {
                ++m_pos;
                return node;
            }
            const unsigned char from = Member();
            // A - just before the closing ] is a plain member, so [a-] holds a and -. One written
            // first is also plain, being read as a member before this test.
            if (Peek() == '-' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] != ']') {
                ++m_pos;
                node->AddRange(from, Member());
            } else {
                node->AddRange(from, from);
            }
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

// Per-thread scratch of the simulation, so that a match allocates nothing once warm.
struct MatchScratch {
    // Entries equal to the present generation count as set, so starting a new set needs no
    // clearing.
    std::vector<uint32_t> mark;  // generation in which a node joined the current set
    std::vector<int> current, next, stack;
    uint32_t generation = 0;

    void Prepare(size_t nodes) {
        // Grows only. Marks left by another graph on the same thread are harmless, since each
        // match starts a new generation.
        if (mark.size() < nodes) mark.assign(nodes, 0);
        current.clear();
        next.clear();
    }
    void NewGeneration() {
        // Zero is skipped because fresh marks hold it; after a wrap old marks could look current,
        // so they are cleared.
        if (++generation == 0) {
            std::fill(mark.begin(), mark.end(), 0);
            generation = 1;
        }
    }
};

}  // namespace

// The old graph goes first, so after a failure the matcher matches nothing. The error code is
// written only on failure.
uint32_t Matcher::Compile(std::string_view pattern, int* error) {
    m_graph.Reset();
    m_compiled = false;
    try {
        m_graph = PatternCompiler(pattern).Compile();
    } catch (const SyntaxError& e) {
        m_graph.Reset();
        if (error) *error = e.code;
        return kMatcherInvalidArgument;
    }
    m_compiled = true;
    return 0;
}

// Merges the graphs only; the compiled flag is left alone, so this matcher must have been compiled
// already.
void Matcher::Union(const Matcher& other) { m_graph.Alternate(other.m_graph); }

bool Matcher::Match(const char* text, long length) const {
    if (!m_compiled || text == nullptr) return false;
    const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    thread_local MatchScratch scratch;
    MatchScratch& s = scratch;
    s.Prepare(m_graph.Size());

    // Adds a node and everything reachable from it by empty moves to the set being built;
    // only consuming nodes are kept. Answers true when the final node is reached.
    auto closure = [&](int start, bool atEnd, std::vector<int>& set) {
        s.stack.clear();
        s.stack.push_back(start);
        while (!s.stack.empty()) {
            const int index = s.stack.back();
            s.stack.pop_back();
            // The sign is tested before the index is used. The mark stops loops of empty moves and
            // lets a node join a set only once, which bounds the work per byte by the graph's
            // size.
            if (index < 0 || s.mark[index] == s.generation) continue;
            s.mark[index] = s.generation;
            const MatchNode& node = m_graph.Node(index);
            switch (node.GetKind()) {
                case MatchNode::Kind::Final: return true;
                case MatchNode::Kind::End:
                    // An end node lets the walk through only when no bytes are left.
                    if (!atEnd) break;
                    [[fallthrough]];
                case MatchNode::Kind::Empty:
                    s.stack.push_back(node.m_next2);
                    s.stack.push_back(node.m_next1);
                    break;
                default: set.push_back(index); break;
            }
        }
        return false;
    };

    s.NewGeneration();
    // A pattern that can match nothing, such as a*, succeeds here before any byte is read.
    if (closure(m_graph.Start(), size == 0, s.current)) return true;
    // An empty set cannot recover, so an anchored pattern gives up at its first mismatch.
    for (size_t pos = 0; pos < size && !s.current.empty(); ++pos) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        // Tells whether the text ends after this byte, the position the next set stands for. With
        // ^ab$, the b of ab passes the end node, but the b of abc does not.
        const bool atEnd = pos + 1 == size;
        s.NewGeneration();
        s.next.clear();
        for (int index : s.current) {
            const MatchNode& node = m_graph.Node(index);
            if (!node.Step(byte)) continue;
            // Both links count after a byte, because the node of PrependAnyLoop uses both.
            if (closure(node.m_next1, atEnd, s.next) || closure(node.m_next2, atEnd, s.next)) return true;
        }
        s.current.swap(s.next);
    }
    return false;
}

// ---- pattern lists ----

namespace {

std::string StripUserAnchors(std::string_view pattern) {
    if (!pattern.empty() && pattern.front() == '^') pattern.remove_prefix(1);
    if (!pattern.empty() && pattern.back() == '$') {
        // An odd run of backslashes escapes the $, which then stays: a\$ keeps it, while a\\$ ends
        // in an escaped backslash and loses it.
        size_t backslashes = 0;
        for (size_t i = pattern.size() - 1; i > 0 && pattern[i - 1] == '\\'; --i) ++backslashes;
        if (backslashes % 2 == 0) pattern.remove_suffix(1);
    }
    return std::string(pattern);
}

}  // namespace

// Rejected patterns are skipped and their positions added to the caller's list, which is not
// cleared first.
void BuildPatternListMatcher(const std::vector<std::string>& patterns, Matcher& matcher,
                             std::vector<size_t>* rejected) {
    matcher = Matcher();
    bool first = true;
    for (size_t i = 0; i < patterns.size(); ++i) {
        Matcher one;
        // Appended, not inserted in front: GCC's -Wrestrict misreads the insert at -O2 and above.
        std::string anchored(1, '^');
        // The user's own anchors were removed so that they are not doubled: ^a$ and a both become
        // ^a$.
        anchored.append(StripUserAnchors(patterns[i])).push_back('$');
        if (one.Compile(anchored) != 0) {
            if (rejected) rejected->push_back(i);
            continue;
        }
        if (first) {
            // Assigned, because Union would not set the compiled flag and, on an empty graph,
            // would make the first pattern optional and so match every text.
            matcher = one;
            first = false;
        } else {
            matcher.Union(one);
        }
    }
}

}  // namespace pernoly
