"""The connection's node and tag tree, walked once through the plug-in, and
tag patterns over its paths."""
import ctypes
import difflib
import re

from ._errors import NodeNotFound, TagNotFound, refuse

# Beyond this many paths the closest ones are looked for among the paths that
# share the missing one's parent or last name, not among all: difflib compares
# every candidate.
_ALL_CANDIDATES = 20000


def escape_name(name):
    """A name as a path part: '/' and '\\' inside it get a backslash first."""
    return name.replace("\\", "\\\\").replace("/", "\\/")


def pattern_regex(pattern):
    """A tag pattern as a regular expression over paths: '?' is one character
    of a name, '*' any run of them within one name, '**' anything at all,
    '/' included."""
    one = r"(?:[^/\\]|\\.)"
    parts = []
    i = 0
    while i < len(pattern):
        if pattern.startswith("**", i):
            parts.append(".*")
            i += 2
            continue
        char = pattern[i]
        if char == "\\" and i + 1 < len(pattern):
            parts.append(re.escape(pattern[i:i + 2]))
            i += 2
            continue
        parts.append(one + "*" if char == "*" else one if char == "?" else re.escape(char))
        i += 1
    return re.compile("".join(parts), re.DOTALL)


class Tree:
    """Rows in the order of kelbo2's tree listing: a node, its tags, then its
    child nodes, depth first.  Where siblings share a name the first counts."""

    def __init__(self, calls):
        self._calls = calls
        self.rows = []  # (path, kind, nodes, tags)
        self.tags = {}
        self.nodes = {}
        self._tag_node = {}   # tag path: the path of its node
        self._node_tags = {}  # node path: its tag paths
        count = calls.count("connectionGetNumNodes", calls.connection)
        # An explicit stack: a deep tree does not need a Python frame per level.
        stack = [(None, calls.child("connectionGetNode", calls.connection, i)) for i in reversed(range(count))]
        while stack:
            parent, node = stack.pop()
            stack.extend(reversed(self._visit(parent, node)))

    def _visit(self, parent, node):
        calls = self._calls
        name = escape_name(calls.name("nodeGetName", node))
        path = name if parent is None else parent + "/" + name
        n_nodes = calls.count("nodeGetNumNodes", node)
        n_tags = calls.count("nodeGetNumTags", node)
        self.rows.append((path, "node", n_nodes, n_tags))
        self.nodes.setdefault(path, node)
        for i in range(n_tags):
            tag = calls.child("nodeGetTag", node, i)
            tag_path = path + "/" + escape_name(calls.name("tagGetName", tag))
            self.rows.append((tag_path, "tag", None, None))
            self.tags.setdefault(tag_path, tag)
            self._tag_node.setdefault(tag_path, path)
            self._node_tags.setdefault(path, []).append(tag_path)
        return [(path, calls.child("nodeGetNode", node, i)) for i in range(n_nodes)]

    def tag_paths(self, pattern=None):
        paths = [row[0] for row in self.rows if row[1] == "tag"]
        if pattern is None:
            return paths
        regex = pattern_regex(pattern)
        return [path for path in paths if regex.fullmatch(path)]

    def tag_array(self, paths):
        """The tag handles of `paths` as a C array; every unknown path is
        named in one error."""
        if isinstance(paths, str):
            paths = [paths]
        paths = list(paths)
        if not paths:
            raise refuse("at least one tag path is needed")
        bad = [path for path in paths if not isinstance(path, str)]
        if bad:
            raise refuse(f"a tag path is a text, not {type(bad[0]).__name__}: {bad[0]!r}")
        missing = list(dict.fromkeys(path for path in paths if path not in self.tags))
        if missing:
            # A node's path where a tag's belongs: its tags are what was meant.
            nodes = [path for path in missing if path in self.nodes]
            suggestions = {path: self._closest(path, self.tags) for path in missing if path not in self.nodes}
            suggestions.update({path: self._node_tags.get(path, [])[:3] for path in nodes})
            raise TagNotFound(missing, suggestions, {path: "a node; its first tags" for path in nodes})
        return paths, (ctypes.c_void_p * len(paths))(*[self.tags[path] for path in paths])

    def node(self, path):
        if not isinstance(path, str):
            raise refuse(f"a node path is a text, not {type(path).__name__}")
        if path in self.tags:
            raise NodeNotFound([path], {path: [self._tag_node[path]]}, {path: "a tag of the node"})
        if path not in self.nodes:
            raise NodeNotFound([path], {path: self._closest(path, self.nodes)})
        return self.nodes[path]

    @staticmethod
    def _closest(path, known):
        """Up to three existing paths most like `path`."""
        candidates = known.keys()
        if len(known) > _ALL_CANDIDATES:
            parent, _, name = path.rpartition("/")
            candidates = [p for p in known if p.rpartition("/")[0] == parent or p.rpartition("/")[2] == name]
        return difflib.get_close_matches(path, candidates, n=3, cutoff=0.6)
