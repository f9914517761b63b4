"""The main window as a user and a screen reader meet it: its fields found by their hints,
read through the accessibility bus, and filled with the mouse and the keyboard."""

from desktop_session import SessionError, WaylandSession, wait_until

MAIN_TITLE = "Phonodex ..."

ARTIST_HINT = "Le nom de l'artiste"
ALBUM_HINT = "Le nom de l'album"
YEAR_HINT = "L'année de sortie de l'album"
MEDIA_HINT = "Le média utilisé"
COUNT_HINT = "Le nombre de fiches"


class MainWindow:
    """The shown main window of the session's program."""

    def __init__(self, session):
        self.session = session
        self.window = session.wait_window(MAIN_TITLE)
        self.frame = session.accessible_window(MAIN_TITLE)

    def control(self, role, hint):
        return self.session.find_one(self.frame, role=role, description=hint)

    @property
    def artist(self):
        return self.control("combo box", ARTIST_HINT)

    @property
    def album(self):
        return self.control("combo box", ALBUM_HINT)

    @property
    def year(self):
        return self.control("text", YEAR_HINT)

    @property
    def media(self):
        return self.control("combo box", MEDIA_HINT)

    def button(self, caption):
        return self.session.find_one(self.frame, role="push button", name=caption)

    def menu_item(self, caption):
        return self.session.find_one(self.frame, role="menu item", name=caption)

    # ----- reading ----------------------------------------------------------------------

    def count(self):
        """The text of the count label."""
        return self.control("label", COUNT_HINT).name

    def _edit_part(self, combo):
        for node in self.session.descendants(combo):
            if node.getRoleName() == "text":
                return node
        raise SessionError("the combo box has no edit part")

    def value(self, field):
        """What the field shows: the text of an edit or of a combo's edit part, or the
        chosen item of a drop-down list ("" when nothing is chosen)."""
        if field.getRoleName() == "text":
            return self.session.text(field)
        edits = [n for n in self.session.descendants(field) if n.getRoleName() == "text"]
        if edits:
            return self.session.text(edits[0])
        # A drop-down list is named after its chosen item; with none chosen, its name falls
        # back to the label beside it.
        return field.name if field.name in self.items(field) else ""

    def items_of(self, combo):
        """The items of a combo's list, in their order."""
        return [n for n in self.session.descendants(combo) if n.getRoleName() == "list item"]

    def items(self, combo):
        return [n.name for n in self.items_of(combo)]

    def fields(self):
        """(artist, album, year, medium) as shown."""
        return tuple(self.value(f) for f in (self.artist, self.album, self.year, self.media))

    def wait_fields(self, expected):
        wait_until(lambda: self.fields() == expected,
                   f"the fields {expected} (have {self.fields()})")

    def wait_count(self, number):
        expected = f"Nombre de titres : {number}"
        wait_until(lambda: self.count() == expected,
                   f"the count label {expected!r} (have {self.count()!r})")

    # ----- acting -----------------------------------------------------------------------

    def _focus(self, node):
        s = self.session
        s.click_on(node)
        wait_until(lambda: node.getState().contains(s.atspi.STATE_FOCUSED),
                   f"the focus on {node.getRoleName()} {node.description!r}")

    def fill(self, field, text):
        """Clicks into an edit or an editable combo, selects its text and types `text` over
        it, as a user does; waits until the field shows what was typed."""
        target = field if field.getRoleName() == "text" else self._edit_part(field)
        self._focus(target)
        self.session.key("ctrl+a")
        self.session.type(text)
        self.session.wait_text(target, text)

    def choose(self, combo, item):
        """Opens the combo's list with a click and clicks the item."""
        s = self.session
        s.click_on(combo)

        def shown_item():
            for node in self.items_of(combo):
                if node.name == item and s.showing(node):
                    x, y, w, h = s.extents(node)
                    # Hidden lists report their items at the screen's corner.
                    if (x, y) != (0, 0) and w > 0 and h > 0:
                        return node
            return None
        s.click_on(wait_until(shown_item, f"the item {item!r} in the open list"))
        wait_until(lambda: self.value(combo) == item,
                   f"{item!r} chosen (have {self.value(combo)!r})")

    def add(self, artist, album, year, count):
        """Types a new album into the fields, adds it with Enter (the default button
        "Ajouter") and waits until the count label reads `count`."""
        self.fill(self.artist, artist)
        self.fill(self.album, album)
        self.fill(self.year, year)
        self.session.key("Return")
        self.wait_count(count)

    def press(self, caption):
        """Clicks the push button with that caption."""
        self.session.click_on(self.button(caption))

    def open_menu(self, caption):
        """Clicks the menu bar command with that caption."""
        self.session.click_on(self.menu_item(caption))

    def open_window(self, caption, title):
        """Opens the window of the menu bar command `caption`, captioned `title`, and returns
        it as the window manager and as a screen reader see it."""
        self.open_menu(caption)
        return self.session.wait_window(title), self.session.accessible_window(title)


class WaylandMainWindow(MainWindow):
    """The main window on Wayland, driven through the accessibility bus: no client may send
    keys or clicks to another's windows there."""

    def __init__(self, session):
        self.session = session
        self.window = self.frame = session.wait_window(MAIN_TITLE)

    def put(self, field, text):
        target = field if field.getRoleName() == "text" else self._edit_part(field)
        self.session.set_text(target, text)

    def press(self, caption):
        self.session.press(self.button(caption))

    def add(self, artist, album, year, count):
        """Puts a new album into the fields, presses "Ajouter" and waits until the count
        label reads `count`."""
        self.put(self.artist, artist)
        self.put(self.album, album)
        self.put(self.year, year)
        self.press("Ajouter")
        self.wait_count(count)


def main_window(session):
    """The main window of the session's program, driven as its display allows."""
    return (WaylandMainWindow if isinstance(session, WaylandSession) else MainWindow)(session)
