// A tree data file that cannot be read as a site-map tree: a wrong header, a record cut short.
public class InvalidTreeNodeException extends Exception {
    private static final long serialVersionUID = 1L;

    public InvalidTreeNodeException(String message) {
        super(message);
    }
}
