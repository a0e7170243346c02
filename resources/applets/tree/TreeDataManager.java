import java.io.BufferedInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.net.URL;

// Reads the tree data file ("T1"): a 48-byte header, then per row a depth byte, the URL as a
// front-coded string (bytes shared with the previous URL, the rest, a zero byte) and the title
// with a zero byte. Texts are UTF-8; a shared prefix may end inside a character, so the bytes
// are put back together before they are decoded.
public class TreeDataManager {
    static final int HEADER_SIZE = 48;

    public static TreeData load(URL url) throws IOException, InvalidTreeNodeException {
        InputStream in = url.openStream();
        try {
            return read(in);
        } finally {
            in.close();
        }
    }

    public static TreeData read(InputStream stream) throws IOException, InvalidTreeNodeException {
        DataInputStream in = new DataInputStream(new BufferedInputStream(stream));
        byte[] header = new byte[HEADER_SIZE];
        try {
            in.readFully(header);
        } catch (EOFException e) {
            throw new InvalidTreeNodeException("The tree data file is shorter than its header");
        }
        if (header[0] != 'V' || header[1] != 'e' || header[2] != 'm' || header[3] != 'o' || header[4] != 'T'
                || header[5] != '1')
            throw new InvalidTreeNodeException("Not a tree data file");
        long count = readU32(header, 32);
        TreeData data = new TreeData();
        byte[] previous = new byte[0];
        for (long i = 0; i < count; ++i) {
            int depth = in.read();
            if (depth < 0) throw new InvalidTreeNodeException("The tree data file ends before row " + i);
            int shared = readByte(in, i);
            if (shared > previous.length) throw new InvalidTreeNodeException("Row " + i + " shares too much");
            ByteArrayOutputStream url = new ByteArrayOutputStream();
            url.write(previous, 0, shared);
            readZeroTerminated(in, url, i);
            ByteArrayOutputStream title = new ByteArrayOutputStream();
            readZeroTerminated(in, title, i);
            previous = url.toByteArray();
            data.addRow(depth, new String(previous, "UTF-8"), new String(title.toByteArray(), "UTF-8"));
        }
        return data;
    }

    static long readU32(byte[] b, int at) {
        return ((long) (b[at] & 0xFF) << 24) | ((b[at + 1] & 0xFF) << 16) | ((b[at + 2] & 0xFF) << 8)
                | (b[at + 3] & 0xFF);
    }

    private static int readByte(InputStream in, long row) throws IOException, InvalidTreeNodeException {
        int b = in.read();
        if (b < 0) throw new InvalidTreeNodeException("The tree data file ends inside row " + row);
        return b;
    }

    private static void readZeroTerminated(InputStream in, ByteArrayOutputStream out, long row)
            throws IOException, InvalidTreeNodeException {
        for (int b = readByte(in, row); b != 0; b = readByte(in, row)) out.write(b);
    }
}
